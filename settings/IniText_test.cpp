// Changes to the text of a profile file: where a write puts its line, and that nothing else moves.
#include "settings/IniText.h"

#include <gtest/gtest.h>

#include <random>

namespace tarvo {
namespace {

std::string Same(std::string_view s) {
  return std::string(s);
}

struct SetCase {
  const char* name;
  std::string before;
  std::string section, key, value;
  std::string after;
};

TEST(IniTextTest, WritesGoWhereTheRulesSay) {
  const SetCase cases[] = {
      {"value replaced in place", "; top\r\n[A]\r\nk=old\r\nj=1\r\n[B]\r\nk=b\r\n", "A", "k", "new",
       "; top\r\n[A]\r\nk=new\r\nj=1\r\n[B]\r\nk=b\r\n"},
      {"key spelling and blanks before = kept", "[A]\r\n  KEY = old  \r\n", "a", "key", "v",
       "[A]\r\n  KEY =v\r\n"},
      {"LF line ends of untouched lines kept", "[A]\nk=old\nj=1\n", "A", "k", "new",
       "[A]\nk=new\nj=1\n"},
      {"first of duplicate sections and keys", "[A]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\n", "A", "k", "9",
       "[A]\r\nk=9\r\nk=2\r\n[A]\r\nk=3\r\n"},
      {"key line without = gets one", "[A]\r\nk\r\n", "A", "k", "v", "[A]\r\nk=v\r\n"},
      {"new key at the end of its section", "[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n", "A", "n", "5",
       "[A]\r\nk=1\r\nn=5\r\n\r\n[B]\r\nx=2\r\n"},
      {"new key after a LF line", "[A]\nk=1\n\n[B]\n", "A", "n", "5", "[A]\nk=1\nn=5\r\n\n[B]\n"},
      {"new key in an empty section", "[A]\r\n[B]\r\n", "A", "n", "5", "[A]\r\nn=5\r\n[B]\r\n"},
      {"new key where the file has no final line end", "[A]\r\nk=1", "A", "n", "5",
       "[A]\r\nk=1\r\nn=5\r\n"},
      {"new key not in a later duplicate section", "[A]\r\nk=1\r\n[B]\r\n[A]\r\n", "A", "n", "5",
       "[A]\r\nk=1\r\nn=5\r\n[B]\r\n[A]\r\n"},
      {"new section at the end", "[A]\r\nk=1\r\n", "B", "x", "2",
       "[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n"},
      {"new section after a blank line", "[A]\r\nk=1\r\n\r\n", "B", "x", "2",
       "[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n"},
      {"new section where the file has no final line end", "[A]\r\nk=1", "B", "x", "2",
       "[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n"},
      {"empty file", "", "B", "x", "2", "[B]\r\nx=2\r\n"},
      {"section only in other case", "[files]\r\nnumber=1\r\n", "FILES", "Number", "2",
       "[files]\r\nnumber=2\r\n"},
      {"byte order mark kept", "\xEF\xBB\xBF", "B", "x", "2", "\xEF\xBB\xBF[B]\r\nx=2\r\n"},
  };
  for (const SetCase& c : cases) {
    IniText text(c.before, Same, Same);
    text.Set(c.section, c.key, c.value);
    EXPECT_EQ(text.raw(), c.after) << c.name;
    EXPECT_EQ(text.Find(c.section, c.key), c.value) << c.name;
  }
}

// A one-byte code page for the tests: Latin-1 (the first 256 code points, one byte each).
std::string FromLatin1(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}
std::string ToLatin1(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += utf8[i];
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
      out += static_cast<char>(((b & 0x03) << 6) | (utf8[++i] & 0x3F));
    } else {
      out += '?';  // what a code page writes for a character it does not have
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

TEST(IniTextTest, NewLinesAreEncodedAndOldOnesNot) {
  IniText text("[a]\r\nold=caf\xE9\r\n", FromLatin1, ToLatin1);
  EXPECT_EQ(text.Find("a", "old"), "caf\xC3\xA9");
  text.Set("a", "new", "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(text.raw(), "[a]\r\nold=caf\xE9\r\nnew=\xE9t\xE9\r\n");
  EXPECT_EQ(text.encoding(), IniText::Encoding::kCodePage);
  EXPECT_EQ(text.Find("a", "new"), "\xC3\xA9t\xC3\xA9");
}

TEST(IniTextTest, AValueTheCodePageCannotHoldTurnsTheFileIntoUtf16) {
  // A euro sign has no place in Latin-1: written as "?" it would be lost.
  IniText text("; caf\xE9\r\n[FILES]\r\nNumber_1=/old\r\n", FromLatin1, ToLatin1);
  const std::string euro_path = "/data/\xE2\x82\xAC.txt";
  text.Set("FILES", "Number_2", euro_path);
  EXPECT_EQ(text.encoding(), IniText::Encoding::kUtf16Le);
  const std::string expected_text =
      "; caf\xC3\xA9\r\n[FILES]\r\nNumber_1=/old\r\nNumber_2=" + euro_path + "\r\n";
  EXPECT_EQ(text.raw(), "\xFF\xFE" + Utf8ToUtf16(expected_text, false));
  // Read back as a new file: UTF-16 by its mark, whatever the code page.
  const IniText again(text.raw(), FromLatin1, ToLatin1);
  EXPECT_EQ(again.Find("FILES", "Number_2"), euro_path);
  EXPECT_EQ(again.Find("FILES", "Number_1"), "/old");
}

TEST(IniTextTest, Utf16FilesOfEitherByteOrderAreReadAndStayUtf16) {
  const std::string utf8 = "[S]\r\nk=\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\r\n";
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big endian" : "little endian");
    const std::string mark = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    IniText text(mark + Utf8ToUtf16(utf8, big_endian), Same, Same);
    EXPECT_EQ(text.Find("s", "K"), "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
    text.Set("S", "j", "v");
    EXPECT_EQ(text.raw(), mark + Utf8ToUtf16(utf8 + "j=v\r\n", big_endian));
  }
}

TEST(IniTextTest, Utf16RoundTripKeepsEveryUnit) {
  // A lone surrogate and a last odd byte are what a damaged file may hold; the units survive.
  const std::string units("[\0S\0]\0\r\0\n\0k\0=\0\x00\xD8x\0", 18);
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(units, false), false), units);
  EXPECT_EQ(Utf16ToUtf8(std::string("A\0B", 3), false), "A");
}

TEST(IniTextTest, NumberedKeysAreFoundInOnePassAsOneByOne) {
  const std::string file =
      "[FILES]\r\nNumber=4\r\nNumber_3=c\r\nnumber_1=a\r\nNumber_01=zero-led\r\n"
      "Number_2\r\nNumber_2=hidden by the line without =\r\nNumber_3=second c\r\n"
      "Number_5=above the count\r\nNumber_x=not a number\r\nNumber_4=\r\n"
      "[Other]\r\nNumber_4=other section\r\n[FILES]\r\nNumber_2=later section\r\n";
  const IniText text(file, Same, Same);
  const std::vector<std::pair<int32_t, std::string>> expected = {{1, "a"}, {3, "c"}, {4, ""}};
  EXPECT_EQ(text.FindNumbered("files", "Number_", 4), expected);
  std::vector<std::pair<int32_t, std::string>> one_by_one;
  for (int32_t n = 1; n <= 6; ++n) {
    if (auto v = text.Find("FILES", "Number_" + std::to_string(n)); v && n <= 4) {
      one_by_one.emplace_back(n, *v);
    }
  }
  EXPECT_EQ(one_by_one, expected);
  EXPECT_EQ(text.FindNumbered("FILES", "Number_", 2147483647).size(), 4u);
  EXPECT_TRUE(text.FindNumbered("FILES", "Number_", 0).empty());
  EXPECT_TRUE(text.FindNumbered("NONE", "Number_", 9).empty());
}

TEST(IniTextTest, ManyEntriesAtOnceGiveWhatSettingThemOneByOneGives) {
  // Random files and random batches over a few names, so that keys repeat inside a batch, land
  // in existing and new sections, on lines without "=", at the end of a file without a final
  // line end, in other letter case, in sections that appear twice.
  const std::vector<std::string> files = {
      "",
      "\xEF\xBB\xBF",
      "[A]\r\nk=1",
      "; top\r\n[A]\r\nk=old\r\nj=1\r\n\r\n[B]\r\nk=b\r\n",
      "[a]\nK\nk=2\n\n\n[b]\n[A]\nm=3\n",
      "\r\n  \r\n[C] x\r\n n = 1 \r\n",
      "[A]\r\n[B]\r\n[A]\r\nk=late\r\n",
  };
  const std::vector<std::string> sections = {"A", "a", "B", "C", "New", "NEW", "Z"};
  const std::vector<std::string> names = {"k", "K", "j", "m", "n", "q", "Number_1"};
  std::mt19937 random(26);
  for (int round = 0; round < 400; ++round) {
    const std::string& file = files[random() % files.size()];
    std::vector<IniEntry> entries;
    const size_t count = random() % 12;
    for (size_t i = 0; i < count; ++i) {
      entries.push_back({sections[random() % sections.size()], names[random() % names.size()],
                         "v" + std::to_string(random() % 1000)});
    }
    IniText one_by_one(file, Same, Same);
    for (const IniEntry& e : entries) one_by_one.Set(e.section, e.key, e.value);
    IniText at_once(file, Same, Same);
    at_once.Set(entries);
    ASSERT_EQ(at_once.raw(), one_by_one.raw()) << "round " << round << " file " << file;
  }
}

TEST(IniTextTest, ManyEntriesAtOnceKeepTheCodePageRulesOfOneByOne) {
  // One value the code page cannot hold turns the whole file into UTF-16, as it does alone.
  const std::vector<IniEntry> entries = {
      {"a", "new", "\xC3\xA9t\xC3\xA9"}, {"b", "euro", "\xE2\x82\xAC"}, {"a", "old", "x"}};
  IniText one_by_one("[a]\r\nold=caf\xE9\r\n", FromLatin1, ToLatin1);
  for (const IniEntry& e : entries) one_by_one.Set(e.section, e.key, e.value);
  IniText at_once("[a]\r\nold=caf\xE9\r\n", FromLatin1, ToLatin1);
  at_once.Set(entries);
  EXPECT_EQ(at_once.encoding(), IniText::Encoding::kUtf16Le);
  EXPECT_EQ(at_once.raw(), one_by_one.raw());
}

TEST(IniTextTest, AnyBytesSurviveARoundTripInEveryEncoding) {
  // Bytes that are no UTF-8 (a POSIX file name may hold any), UTF-8, and the three bytes that
  // a lone surrogate's escape uses, read back as written from a file of each encoding.
  std::vector<std::string> values = {
      "/data/\xFF\xFE.txt", "/data/caf\xC3\xA9", "\xED\xB3\xBF", "\xED\xA0\x80", "\xC3",
      "\xF4\x90\x80\x80",   "\x80\x80"};
  std::mt19937 random(3);
  for (int i = 0; i < 50; ++i) {
    std::string v;
    for (size_t n = random() % 12; n > 0; --n) v += static_cast<char>(0x80 + random() % 0x80);
    values.push_back(v);
  }
  const std::string utf16le = "\xFF\xFE" + Utf8ToUtf16("[S]\r\n", false);
  const std::string utf16be = "\xFE\xFF" + Utf8ToUtf16("[S]\r\n", true);
  const std::vector<std::string> starts = {"[S]\r\n", "\xEF\xBB\xBF[S]\r\n", utf16le, utf16be};
  for (const std::string& start : starts) {
    for (const std::string& value : values) {
      IniText text(start, Same, Same);
      text.Set("S", "k", value);
      const IniText again(text.raw(), Same, Same);
      EXPECT_EQ(again.Find("S", "k"), value) << "encoding " << static_cast<int>(again.encoding());
      EXPECT_EQ(again.FindNumbered("S", "k", 0).size(), 0u);
    }
  }
  // A UTF-16 file's own units are kept, escaped bytes or not: its text survives a write of
  // another key unchanged.
  const std::string units("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xFF\xDC\xC3\xDC\x00\xD8\r\0\n\0", 26);
  IniText text(units, Same, Same);
  EXPECT_EQ(text.Find("S", "k"), "\xFF\xC3\xED\xA0\x80");
  text.Set("S", "j", "v");
  EXPECT_EQ(text.raw(), units + std::string("j\0=\0v\0\r\0\n\0", 10));
}

TEST(IniTextTest, ARepeatedByteOrderMarkIsSkippedAndKept) {
  const std::string body = "[FILES]\r\nNumber=2\r\n";
  const std::string utf8 = "\xEF\xBB\xBF\xEF\xBB\xBF" + body;
  const std::string utf16 = "\xFF\xFE" + Utf8ToUtf16("\xEF\xBB\xBF" + body, false);
  for (const std::string& file : {utf8, utf16}) {
    IniText text(file, Same, Same);
    EXPECT_EQ(text.Find("FILES", "Number"), "2");
    EXPECT_TRUE(text.HasSection("files"));
    text.Set("FILES", "Number", "3");
    IniText again(text.raw(), Same, Same);
    EXPECT_EQ(again.Find("FILES", "Number"), "3");
    EXPECT_EQ(again.raw().substr(0, 6), file.substr(0, 6)) << "both marks kept";
  }
}

TEST(IniTextTest, ClipCountsUnitsOfTheFileEncoding) {
  // Two units for every character outside ASCII, as a double-byte code page has them.
  const auto units = [](std::string_view ch) -> size_t {
    return static_cast<unsigned char>(ch[0]) < 0x80 ? 1 : 2;
  };
  const std::string kana = "\xEF\xBD\xB1";  // a half-width katakana letter, 3 bytes of UTF-8
  EXPECT_EQ(ClipProfileValue("ab" + kana + "c", 3, +units), "ab") << "never half a character";
  EXPECT_EQ(ClipProfileValue("ab" + kana + "c", 4, +units), "ab" + kana);
  EXPECT_EQ(ClipProfileValue("\"" + kana + "\"", 10, +units), kana);
}

}  // namespace
}  // namespace tarvo
