/*
 * Tests the UTF-8 reader against a table of well-formed and malformed characters under both
 * surrogate settings, each named policy against each kind of invalid input, the UTF-16 round trip
 * of lone surrogates, and the encoders at every length boundary. Converted texts are mostly
 * compared through Hex, so that a failure shows the bytes and not unprintable characters.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvo::platform {
namespace {

// Shown in a failure: the bytes of a text in hex.
std::string Hex(std::string_view bytes) {
  // Each byte becomes two upper-case hex digits, bytes separated by spaces: "\xC3\xA9" reads "C3
  // A9".
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string Hex(std::u16string_view units) {
  std::string bytes;
  for (const char16_t u : units) {
    bytes += static_cast<char>(u >> 8);
    bytes += static_cast<char>(u & 0xFF);
  }
  return Hex(bytes);
}

TEST(Utf8, ReadsOneCharacterOrNone) {
  const struct {
    const char* name;
    std::string text;
    char32_t code;      // when size > 0
    size_t size;        // strict reading
    size_t surrogates;  // size when surrogates count
  } kCases[] = {
      {"ascii", "A", U'A', 1, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2, 2},
      {"three bytes", "\xE3\x83\x86", 0x30C6, 3, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4, 4},
      {"last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 4},
      {"last before surrogates", "\xED\x9F\xBF", 0xD7FF, 3, 3},
      {"first after surrogates", "\xEE\x80\x80", 0xE000, 3, 3},
      {"only the first character", "ab", U'a', 1, 1},
      {"empty", "", 0, 0, 0},
      {"lone continuation", "\x80", 0, 0, 0},
      {"C0 lead", "\xC0\xAF", 0, 0, 0},
      {"C1 lead", "\xC1\xBF", 0, 0, 0},
      {"overlong three bytes", "\xE0\x80\xAF", 0, 0, 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 0, 0},
      {"high surrogate", "\xED\xA0\x80", 0xD800, 0, 3},
      {"low surrogate", "\xED\xBF\xBF", 0xDFFF, 0, 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 0},
      {"F5 lead", "\xF5\x80\x80\x80", 0, 0, 0},
      {"FF", "\xFF", 0, 0, 0},
      {"FE", "\xFE", 0, 0, 0},
      {"truncated two", "\xC3", 0, 0, 0},
      {"truncated three", "\xE3\x83", 0, 0, 0},
      {"truncated four", "\xF0\x9F\x98", 0, 0, 0},
      {"lead then ASCII",
       "\xE3"
       "A\x86",
       0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Utf8Char strict = ReadUtf8Char(c.text);
    EXPECT_EQ(strict.size, c.size);
    if (c.size > 0) {
      EXPECT_EQ(strict.code, c.code);
    }
    // Reading with surrogates allowed differs from strict reading only in the two surrogate rows,
    // where ED A0 80 and ED BF BF become three-byte characters.
    const Utf8Char wide = ReadUtf8Char(c.text, /*surrogates=*/true);
    EXPECT_EQ(wide.size, c.surrogates);
    if (c.surrogates > 0) {
      EXPECT_EQ(wide.code, c.code);
    }
    // Each row's text is one character or none, except "ab" and the empty one, both UTF-8.
    const bool whole = c.size == c.text.size() || c.text == "ab";
    // IsUtf8 reads strictly, so the surrogate rows count as not UTF-8: their strict size is 0
    // while their text has three bytes.
    EXPECT_EQ(IsUtf8(c.text), whole);
  }
  // An invalid byte after valid characters, and a character cut short after a whole one, must fail
  // the whole text too.
  EXPECT_FALSE(IsUtf8("ab\xFF"));
  EXPECT_FALSE(IsUtf8("\xE3\x83\x86\xE3\x83"));
}

// One row per kind of input, one column per policy: what each conversion makes of it.
TEST(Utf8, EachPolicyTreatsInvalidBytesItsOwnWay) {
  const struct {
    const char* name;
    std::string in;
    std::optional<std::u16string> exact;  // Utf8ToUtf16, kUtf8Exact
    std::u16string latin1;                // Utf8ToUtf16, kUtf8Latin1
    std::string escaped;                  // RecodeUtf8, kUtf8EscapeBytes
    std::string kept;                     // RecodeUtf8, kUtf8KeepBytes, letters upper-cased
  } kCases[] = {
      {"valid", "a\xC3\xA9\xE3\x83\x86", u"a\u00E9\u30C6", u"a\u00E9\u30C6",
       "a\xC3\xA9\xE3\x83\x86", "A\xC3\xA9\xE3\x83\x86"},
      {"4-byte", "\xF0\x9F\x98\x80", u"\U0001F600", u"\U0001F600", "\xF0\x9F\x98\x80",
       "\xF0\x9F\x98\x80"},
      {"overlong",
       "\xC0\xAF"
       "a",
       std::nullopt,
       u"\u00C0\u00AF"
       "a",
       "\xED\xB3\x80\xED\xB2\xAF"
       "a",
       "\xC0\xAF"
       "A"},
      {"surrogate", "\xED\xA0\x80", std::nullopt, u"\xD800", "\xED\xB3\xAD\xED\xB2\xA0\xED\xB2\x80",
       "\xED\xA0\x80"},
      {"truncated", "a\xE3\x83", std::nullopt, u"a\u00E3\u0083", "a\xED\xB3\xA3\xED\xB2\x83",
       "A\xE3\x83"},
      {"lone continuation",
       "\x80"
       "b",
       std::nullopt,
       u"\u0080"
       "b",
       "\xED\xB2\x80"
       "b",
       "\x80"
       "B"},
      {"0xFF", "\xFF", std::nullopt, u"\u00FF", "\xED\xB3\xBF", "\xFF"},
      {"empty", "", u"", u"", "", ""},
  };
  // Upper-cases only ASCII letters, enough to show that mapped characters change while the bytes
  // that are not UTF-8 in the kept column stay as they were.
  const auto upper = [](char32_t c) -> char32_t { return c >= U'a' && c <= U'z' ? c - 0x20 : c; };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + ": " + Hex(c.in));
    const std::optional<std::u16string> exact = Utf8ToUtf16(c.in, kUtf8Exact);
    // Fatal, because the dereference of c.exact below is only sound when both sides agree on
    // having a value.
    ASSERT_EQ(exact.has_value(), c.exact.has_value());
    if (exact) {
      EXPECT_EQ(Hex(*exact), Hex(*c.exact));
    }
    // None of these three policies rejects, so value() always finds a text here.
    EXPECT_EQ(Hex(Utf8ToUtf16(c.in, kUtf8Latin1).value()), Hex(c.latin1));
    EXPECT_EQ(Hex(RecodeUtf8(c.in, kUtf8EscapeBytes).value()), Hex(c.escaped));
    // The unary plus turns the captureless lambda into the plain function pointer that RecodeUtf8
    // takes.
    EXPECT_EQ(Hex(RecodeUtf8(c.in, kUtf8KeepBytes, +upper).value()), Hex(c.kept));
    // Rejecting is all or nothing in UTF-8 out as well.
    EXPECT_EQ(RecodeUtf8(c.in, kUtf8Exact).has_value(), c.exact.has_value());
  }
}

TEST(Utf8, Utf16RoundTripKeepsLoneSurrogates) {
  const struct {
    const char* name;
    std::u16string units;
    std::string utf8;
  } kCases[] = {
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high",
       u"\xD800"
       "a",
       "\xED\xA0\x80"
       "a"},
      {"lone low", u"\xDC80", "\xED\xB2\x80"},
      {"high at the end", u"a\xDBFF", "a\xED\xAF\xBF"},
      {"two highs", u"\xD800\xD800", "\xED\xA0\x80\xED\xA0\x80"},
      {"BMP", u"\u30C6\uFFFF", "\xE3\x83\x86\xEF\xBF\xBF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string utf8 = Utf16ToUtf8(c.units);
    EXPECT_EQ(Hex(utf8), Hex(c.utf8));
    // Reading back needs kUtf8Latin1, the policy that accepts encoded surrogates, for ED A0 80 to
    // become the single unit D800 again.
    EXPECT_EQ(Hex(Utf8ToUtf16(utf8, kUtf8Latin1).value()), Hex(c.units));
  }
}

TEST(Utf8, EncodesEveryLengthAndReadsItBack) {
  // The values sit either side of each length boundary of the encoding (one to two bytes at 0x80,
  // two to three at 0x800, three to four at 0x10000), and 0x10FFFF is the largest code point.
  for (const char32_t code : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string utf8;
    AppendUtf8(utf8, code);
    const Utf8Char back = ReadUtf8Char(utf8);
    EXPECT_EQ(back.size, utf8.size()) << std::hex << static_cast<uint32_t>(code);
    EXPECT_EQ(back.code, code);
    std::u16string utf16;
    AppendUtf16(utf16, code);
    // From 0x10000 on a code point needs a surrogate pair, below it one unit.
    EXPECT_EQ(utf16.size(), code >= 0x10000 ? 2u : 1u);
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
  }
}

}  // namespace
}  // namespace tarvo::platform
