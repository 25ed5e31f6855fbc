// The text-level UTF-8 conversions, the same on every system.
#include "platform/Utf8.h"

namespace tarvo::platform {
namespace {

// The code point that an invalid `byte` stands for under `invalid` (kLatin1, kEscape,
// kPassThrough towards UTF-16).
char32_t InvalidByteCode(unsigned char byte, Utf8Invalid invalid) {
  // For kEscape the byte 0xFF becomes U+DCFF, which AppendUtf8 writes as ED B3 BF; for kLatin1 and
  // kPassThrough the byte's value is the code point, so 0xE3 stands for U+00E3.
  return invalid == Utf8Invalid::kEscape ? 0xDC00 + byte : byte;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
  // Each branch takes the shortest form for the code point's range: the lead byte carries the high
  // bits, each 0x80-marked continuation six more; U+00E9 gives 0xC0|(0xE9>>6) = C3 and
  // 0x80|(0xE9&0x3F) = A9.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t code) {
  // Above U+FFFF the code point less 0x10000 splits into ten high and ten low bits: U+1F600 gives
  // 0xF600, hence D83D then DE00.
  if (code >= 0x10000) {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8, Utf8Policy policy) {
  std::u16string out;
  // No character or invalid byte yields more UTF-16 units than it has bytes, so this reserve is
  // enough for the whole result.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Char c = ReadUtf8Char(utf8.substr(i), policy.surrogates);
    if (c.size > 0) {
      AppendUtf16(out, c.code);
      i += c.size;
      continue;
    }
    // Rejection ends the conversion at the first invalid byte, so no part of the text comes back.
    if (policy.invalid == Utf8Invalid::kReject) return std::nullopt;
    AppendUtf16(out, InvalidByteCode(static_cast<unsigned char>(utf8[i]), policy.invalid));
    ++i;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = utf16[i];
    // Only a high unit with a low one right after it makes a pair; a high at the end or before
    // anything but a low falls through and is written alone.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < utf16.size()) {
      const char32_t low = utf16[i + 1];
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit);  // a lone surrogate too, as its three bytes
  }
  return out;
}

std::optional<std::string> RecodeUtf8(std::string_view utf8, Utf8Policy policy,
                                      char32_t (*map)(char32_t)) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Char c = ReadUtf8Char(utf8.substr(i), policy.surrogates);
    if (c.size > 0) {
      AppendUtf8(out, map != nullptr ? map(c.code) : c.code);
      i += c.size;
      continue;
    }
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Unlike Utf8ToUtf16, kPassThrough here copies the byte itself rather than encoding its value,
    // so bytes that are not UTF-8 come out exactly as they went in.
    switch (policy.invalid) {
      case Utf8Invalid::kReject:
        return std::nullopt;
      case Utf8Invalid::kPassThrough:
        out += static_cast<char>(byte);
        break;
      case Utf8Invalid::kLatin1:
      case Utf8Invalid::kEscape:
        AppendUtf8(out, InvalidByteCode(byte, policy.invalid));
        break;
    }
    ++i;
  }
  return out;
}

}  // namespace tarvo::platform
