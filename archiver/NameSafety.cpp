/*
 * Turns archive member names into either a relative path to create or a printable form for
 * messages. SafeRelativePathInto drops a drive prefix, splits on both slash kinds, cleans each
 * part in a bounded buffer and joins the parts with '/'. It refuses the whole name, returning 0,
 * on a part over 512 bytes, a part of only dots and blanks, or output overflow. PrintableNameInto
 * escapes bytes a terminal could act on and cuts only between whole tokens.
 */
#include "archiver/NameSafety.h"

#include <cstdint>

#include "platform/Utf8.h"

namespace tarvo::lzh {
namespace {

bool IsSjisLead(uint8_t c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
bool IsAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool OnlyDotsAndBlanks(std::string_view part) {
  for (char c : part) {
    if (c != '.' && c != ' ') return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension: Windows opens the device instead.
bool IsDeviceName(std::string_view part) {
  // substr could throw; the stubs are built without exceptions.
  size_t base_len = 0;
  while (base_len < part.size() && part[base_len] != '.') ++base_len;
  std::string_view base(part.data(), base_len);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  // Seven bytes hold the longest name, CONOUT$, so a longer base cannot match.
  char up[8] = {};
  if (base.size() > 7) return false;
  for (size_t i = 0; i < base.size(); ++i) up[i] = Upper(base[i]);
  const std::string_view u(up, base.size());
  if (u == "CON" || u == "PRN" || u == "AUX" || u == "NUL" || u == "CONIN$" || u == "CONOUT$") {
    return true;
  }
  // Only COM1..COM9 and LPT1..LPT9: "COM0" is not treated as a device.
  return u.size() == 4 && (std::string_view(up, 3) == "COM" || std::string_view(up, 3) == "LPT") &&
         u[3] >= '1' && u[3] <= '9';
}

// Appends to a fixed buffer, remembering whether anything did not fit.
struct Writer {
  char* out;
  size_t capacity;
  size_t size = 0;
  bool overflow = false;
  // Bytes past the capacity are dropped but recorded, so the caller can refuse the whole result
  // instead of a cut path.
  void Put(char c) {
    if (size < capacity) {
      out[size++] = c;
    } else {
      overflow = true;
    }
  }
  void Put(std::string_view s) {
    for (char c : s) Put(c);
  }
};

}  // namespace

size_t SafeRelativePathInto(std::string_view name, char* out, size_t capacity) {
  // A name that is not valid UTF-8 is read as Shift_JIS. Its two-byte characters are copied whole
  // below, before the separator test, so a trail byte equal to '\\' is not taken as a separator.
  const bool sjis = !platform::IsUtf8(name);
  if (name.size() >= 2 && name[1] == ':' && IsAlpha(name[0])) name.remove_prefix(2);
  Writer w{out, capacity};
  // Each part is cleaned into `part`, checked, then appended.
  char part_buf[512];
  size_t i = 0;
  // `<=` lets the part after the last separator be handled. A leading separator yields an empty
  // part, which is skipped, so "/etc/x" becomes "etc/x".
  while (i <= name.size()) {
    size_t len = 0;
    bool too_long = false;
    for (; i < name.size(); ++i) {
      const auto c = static_cast<uint8_t>(name[i]);
      char pair[2] = {name[i], 0};
      size_t n = 1;
      if (sjis && IsSjisLead(c) && i + 1 < name.size()) {
        pair[1] = name[++i];
        n = 2;
      } else if (c == '/' || c == '\\') {
        break;
      } else if (c < 0x20 || c == 0x7F || c == ':') {
        pair[0] = '_';
      }
      for (size_t k = 0; k < n; ++k) {
        if (len < sizeof part_buf) {
          part_buf[len++] = pair[k];
        } else {
          too_long = true;
        }
      }
    }
    ++i;  // past the separator (or the end)
    const std::string_view part(part_buf, len);
    if (too_long) return 0;
    if (part.empty() || part == ".") continue;
    // Parts such as ".." or ". ." refuse the whole path rather than being dropped.
    if (OnlyDotsAndBlanks(part)) return 0;
    if (w.size > 0) w.Put('/');
    // For example, "dir\\con.txt" gives "dir/_con.txt".
    if (IsDeviceName(part)) w.Put('_');
    w.Put(part);
  }
  // The output is not NUL-terminated; 0 means the name was refused.
  return w.overflow ? 0 : w.size;
}

size_t PrintableNameInto(std::string_view name, char* out, size_t capacity) {
  static const char kHex[] = "0123456789ABCDEF";
  // One byte is kept for the terminating NUL, so capacity must be at least 1.
  const size_t limit = capacity - 1;
  size_t size = 0;
  // Whole tokens only: never half an escape or half a character at the cut.
  auto emit = [&](const char* token, size_t n) {
    if (size + n > limit) return false;
    for (size_t k = 0; k < n; ++k) out[size++] = token[k];
    return true;
  };
  size_t i = 0;
  while (i < name.size()) {
    const auto c = static_cast<uint8_t>(name[i]);
    char token[4];
    size_t n = 1;
    size_t used = 1;
    if (c == '\\') {
      token[0] = token[1] = '\\';
      n = 2;
    } else if (c >= 0x20 && c < 0x7F) {
      token[0] = static_cast<char>(c);
    } else {
      const size_t len =
          platform::ReadUtf8Char(std::string_view(name.data() + i, name.size() - i)).size;
      // A sequence that ReadUtf8Char reads as one multi-byte character passes unchanged. Control
      // bytes, 0x7F and invalid bytes become \xHH one byte at a time: 0x1B gives "\x1B".
      const bool whole = c >= 0x80 && len > 1;
      // C1 controls (U+0080..U+009F) are escapes to some terminals as well.
      const bool c1 = whole && c == 0xC2 && static_cast<uint8_t>(name[i + 1]) < 0xA0;
      if (whole && !c1) {
        for (size_t k = 0; k < len; ++k) token[k] = name[i + k];
        n = used = len;
      } else {
        token[0] = '\\';
        token[1] = 'x';
        token[2] = kHex[c >> 4];
        token[3] = kHex[c & 15];
        n = 4;
      }
    }
    // The first token that does not fit ends the output. The return value is the length before the
    // NUL.
    if (!emit(token, n)) break;
    i += used;
  }
  out[size] = '\0';
  return size;
}

}  // namespace tarvo::lzh
