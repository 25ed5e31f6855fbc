// The UTF-8 decoder and encoder of the whole tree: what counts as a well-formed character, how
// one is read and written, and what a caller does with bytes that are not UTF-8. Every place that
// decodes UTF-8 reads it here, each with the named policy its data needs (Utf8Policy below), so
// that two places never disagree on whether a text is UTF-8.
//
// Part of the platform core. The character-level functions (ReadUtf8Char, IsUtf8) are inline,
// allocate nothing and use nothing of the C++ library that needs its run-time code, so the
// Windows extractor stubs, which link no C++ library, use them too. Nothing here throws, apart
// from running out of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::platform {

// One character read from the start of a text.
struct Utf8Char {
  char32_t code = 0;  // its code point
  size_t size = 0;    // how many bytes it takes; 0 when the text starts with no character
};

// Reads the character at the start of `text`. Only the well-formed forms count: the shortest
// form of a code point up to U+10FFFF; a surrogate (U+D800..U+DFFF) only when `surrogates` is
// set, for text that carries lone UTF-16 surrogates through UTF-8 as their three bytes. For an
// empty text, a lone continuation byte, a byte C0, C1 or F5..FF, an overlong form, a character
// cut short or one above U+10FFFF the result has size 0.
constexpr Utf8Char ReadUtf8Char(std::string_view text, bool surrogates = false) noexcept {
  if (text.empty()) return {};
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t size = 0;
  unsigned char low = 0x80;   // the range of the second byte, which rules out overlong forms,
  unsigned char high = 0xBF;  // surrogates and code points above U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && !surrogates) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < size || byte(1) < low || byte(1) > high) return {};
  char32_t code = lead & (0x7F >> size);
  for (size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code = code << 6 | (byte(i) & 0x3F);
  }
  return {code, size};
}

// The "check" policy: true when the whole of `text` is well-formed UTF-8 (no surrogates).
constexpr bool IsUtf8(std::string_view text) noexcept {
  size_t i = 0;
  while (i < text.size()) {
    // Not substr, which can throw: the extractor stubs are built without exceptions.
    const size_t size = ReadUtf8Char(std::string_view(text.data() + i, text.size() - i)).size;
    if (size == 0) return false;
    i += size;
  }
  return true;
}

// What a conversion does with a byte that starts no well-formed character.
enum class Utf8Invalid : uint8_t {
  kReject,       // the whole conversion fails
  kLatin1,       // the byte stands for the code point of its value, U+0080..U+00FF
  kEscape,       // the byte becomes U+DC80..U+DCFF (U+DC00 + its value)
  kPassThrough,  // the byte is kept as it is (UTF-8 out); a UTF-16 unit of its value (UTF-16 out)
};

// How one caller reads UTF-8: the fate of invalid bytes, and whether encoded surrogates count as
// characters.
struct Utf8Policy {
  Utf8Invalid invalid;
  bool surrogates;
};

// A path or command line handed on to the system: it comes through whole or not at all.
inline constexpr Utf8Policy kUtf8Exact{Utf8Invalid::kReject, false};
// Settings text written out as UTF-16: no byte is ever lost (a byte that is not UTF-8 is
// written as the character of its value), and the lone surrogates a UTF-16 file held, which
// reading kept as their three bytes, go back as the units they were.
inline constexpr Utf8Policy kUtf8Latin1{Utf8Invalid::kLatin1, true};
// Bytes that are not UTF-8 carried inside UTF-8 text as U+DC80..U+DCFF, so that they survive a
// trip through UTF-16 and can be told from every real character afterwards.
inline constexpr Utf8Policy kUtf8EscapeBytes{Utf8Invalid::kEscape, false};
// Text changed character by character (letter case) where what is not UTF-8 stays as it was.
inline constexpr Utf8Policy kUtf8KeepBytes{Utf8Invalid::kPassThrough, false};

// Appends the UTF-8 bytes of one code point (at most 0x10FFFF) to `out`. A surrogate is written
// as its three bytes, as it stands: callers that meet lone surrogates decide what they mean.
void AppendUtf8(std::string& out, char32_t code_point);

// Appends the UTF-16 unit or surrogate pair of one code point (at most 0x10FFFF) to `out`; a
// surrogate code point as the one unit it is.
void AppendUtf16(std::u16string& out, char32_t code_point);

// `utf8` in UTF-16, bytes that are not UTF-8 treated as `policy` says; nullopt only when the
// policy rejects them and there are some.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8, Utf8Policy policy);

// `utf16` in UTF-8, a lone surrogate as its three bytes (so that Utf8ToUtf16 under a policy that
// accepts surrogates gives the same units back).
std::string Utf16ToUtf8(std::u16string_view utf16);

// Each character of `utf8` passed through `map` (when not null) and encoded again, bytes that
// are not UTF-8 treated as `policy` says; nullopt only when the policy rejects them and there
// are some.
std::optional<std::string> RecodeUtf8(std::string_view utf8, Utf8Policy policy,
                                      char32_t (*map)(char32_t) = nullptr);

}  // namespace tarvo::platform
