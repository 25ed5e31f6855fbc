#include "settings/IniText.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace tarvo {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr uint64_t kSectionBit = uint64_t{1} << 63;

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// White space as the profile reader trims it, ^Z (an old end-of-file mark) included. All of it
// is ASCII, which no double-byte code page uses as the second byte of a character, so trimming
// the undecoded bytes gives what trimming the decoded text gives.
bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A';
}

// The reference reader keeps names and values as C strings: a NUL byte ends them.
std::string_view UpToNul(std::string_view s) {
  return s.substr(0, s.find('\0'));
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// How many line breaks a run of CR and LF holds; CR LF counts as one.
size_t LineBreakCount(std::string_view run) {
  size_t count = 0;
  for (size_t i = 0; i < run.size(); ++i) {
    if (run[i] == '\r' && i + 1 < run.size() && run[i + 1] == '\n') ++i;
    ++count;
  }
  return count;
}

// The number n of a name `prefix` + n (decimal, no leading zeros) when 1 <= n <= count.
std::optional<int32_t> NumberAfter(std::string_view name, std::string_view prefix, int32_t count) {
  if (name.size() <= prefix.size() || !SameName(name.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(prefix.size());
  if (digits[0] == '0' || digits.size() > 10) return std::nullopt;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > count) return std::nullopt;
  return static_cast<int32_t>(n);
}

void AppendUnit(std::string& out, uint32_t unit, bool big_endian) {
  const char hi = static_cast<char>(unit >> 8);
  const char lo = static_cast<char>(unit & 0xFF);
  if (big_endian) {
    out += hi;
    out += lo;
  } else {
    out += lo;
    out += hi;
  }
}

}  // namespace

std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  const size_t units = bytes.size() / 2;
  const auto unit = [&](size_t i) -> uint32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  for (size_t i = 0; i < units; ++i) {
    const uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      const uint32_t low = unit(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        platform::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    platform::AppendUtf8(out, u);  // a lone surrogate too, as its three bytes
  }
  return out;
}

std::string Utf8ToUtf16(std::string_view utf8, bool big_endian) {
  std::string out;
  out.reserve(utf8.size() * 2);
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    size_t length = Utf8Length(lead);
    uint32_t code = lead;
    bool valid = i + length <= utf8.size() && (length == 1 || lead >= 0xC2) && lead < 0xF5;
    if (valid && length > 1) {
      code = lead & (0xFF >> (length + 1));
      for (size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(utf8[i + k]);
        if ((c & 0xC0) != 0x80) valid = false;
        code = code << 6 | (c & 0x3F);
      }
    }
    if (!valid) {
      // Not UTF-8 at all: the byte as the character of that number, never lost.
      code = lead;
      length = 1;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      AppendUnit(out, 0xD800 + (code >> 10), big_endian);
      AppendUnit(out, 0xDC00 + (code & 0x3FF), big_endian);
    } else {
      AppendUnit(out, code, big_endian);
    }
    i += length;
  }
  return out;
}

IniText::IniText(std::string raw, Converter decode, Converter encode)
    : decode_(decode), encode_(encode) {
  const std::string_view view(raw);
  if (view.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    encoding_ = Encoding::kUtf8;
    body_ = kUtf8Mark.size();
    text_ = std::move(raw);
  } else if (view.substr(0, 2) == kUtf16LeMark || view.substr(0, 2) == kUtf16BeMark) {
    const bool big_endian = view[0] == '\xFE';
    encoding_ = big_endian ? Encoding::kUtf16Be : Encoding::kUtf16Le;
    text_ = Utf16ToUtf8(view.substr(2), big_endian);
  } else {
    text_ = std::move(raw);
  }
  Parse();
}

std::string IniText::raw() const {
  switch (encoding_) {
    case Encoding::kUtf16Le:
      return std::string(kUtf16LeMark) + Utf8ToUtf16(text_, false);
    case Encoding::kUtf16Be:
      return std::string(kUtf16BeMark) + Utf8ToUtf16(text_, true);
    default:
      return text_;
  }
}

bool IniText::Holds(std::string_view bytes) const {
  if (encoding_ == Encoding::kCodePage || encoding_ == Encoding::kUtf8) return text_ == bytes;
  return raw() == bytes;
}

std::string IniText::Decode(std::string_view bytes) const {
  return encoding_ == Encoding::kCodePage && !IsAscii(bytes) ? decode_(bytes) : std::string(bytes);
}

std::string IniText::Encode(std::string_view utf8) const {
  return encoding_ == Encoding::kCodePage && !IsAscii(utf8) ? encode_(utf8) : std::string(utf8);
}

bool IniText::Encodable(std::string_view utf8) const {
  if (encoding_ != Encoding::kCodePage || IsAscii(utf8)) return true;
  return decode_(encode_(utf8)) == utf8;
}

void IniText::Parse() {
  lines_.clear();
  const char* data = text_.data();
  const size_t size = text_.size();
  std::string scratch;
  size_t pos = body_;
  while (pos < size) {
    const size_t begin = pos;
    while (pos < size && !IsLineBreak(data[pos])) ++pos;
    const std::string_view bytes(data + begin, pos - begin);
    while (pos < size && IsLineBreak(data[pos])) ++pos;
    std::string_view text = Trim(bytes);
    if (text.empty()) continue;
    uint64_t entry = begin;
    if (text[0] == '[') {
      // "]" may be the second byte of a double-byte character: look for it in decoded text.
      if (encoding_ == Encoding::kCodePage && !IsAscii(text)) {
        scratch = decode_(text);
        text = Trim(scratch);
      }
      const size_t close = text.rfind(']');
      if (close != 0 && close != std::string_view::npos) entry |= kSectionBit;
    }
    lines_.push_back(entry);
  }
}

IniText::LineParts IniText::Line(size_t index, std::string& scratch) const {
  LineParts line;
  line.begin = static_cast<size_t>(lines_[index] & ~kSectionBit);
  line.section = (lines_[index] & kSectionBit) != 0;
  const char* data = text_.data();
  size_t pos = line.begin;
  while (pos < text_.size() && !IsLineBreak(data[pos])) ++pos;
  line.end = pos;
  while (pos < text_.size() && IsLineBreak(data[pos])) ++pos;
  line.next = pos;
  std::string_view bytes(data + line.begin, line.end - line.begin);
  if (line.section) {
    if (encoding_ == Encoding::kCodePage && !IsAscii(bytes)) {
      scratch = decode_(bytes);
      bytes = scratch;
    }
    const std::string_view text = Trim(bytes);
    line.name = UpToNul(Trim(text.substr(1, text.rfind(']') - 1)));
    return line;
  }
  // "=" is ASCII, which no double-byte code page uses as a second byte: the name and the value
  // can be cut apart before decoding, and only the part asked about is decoded.
  const size_t eq = bytes.find('=');
  std::string_view name = Trim(bytes.substr(0, eq));
  std::string_view value;
  if (eq != std::string_view::npos) {
    line.has_value = true;
    value = Trim(bytes.substr(eq + 1));
  }
  if (encoding_ == Encoding::kCodePage && !(IsAscii(name) && IsAscii(value))) {
    // One buffer for both, so the views stay valid together.
    const std::string decoded_name = Decode(name);
    scratch = decoded_name + Decode(value);
    name = std::string_view(scratch).substr(0, decoded_name.size());
    value = std::string_view(scratch).substr(decoded_name.size());
  }
  line.name = UpToNul(name);
  line.value = UpToNul(value);
  return line;
}

size_t IniText::FindSection(std::string_view section) const {
  section = Trim(UpToNul(section));
  std::string scratch;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if ((lines_[i] & kSectionBit) && SameName(Line(i, scratch).name, section)) return i;
  }
  return lines_.size();
}

size_t IniText::FindKey(size_t header, std::string_view key, size_t& last) const {
  key = Trim(UpToNul(key));
  last = header;
  size_t found = lines_.size();
  std::string scratch;
  for (size_t i = header + 1; i < lines_.size() && !(lines_[i] & kSectionBit); ++i) {
    last = i;
    if (found == lines_.size() && SameName(Line(i, scratch).name, key)) found = i;
  }
  return found;
}

std::optional<std::string> IniText::Find(std::string_view section, std::string_view key) const {
  if (Trim(UpToNul(key)).empty()) return std::nullopt;
  const size_t header = FindSection(section);
  if (header == lines_.size()) return std::nullopt;
  size_t last = 0;
  const size_t at = FindKey(header, key, last);
  if (at == lines_.size()) return std::nullopt;
  std::string scratch;
  const LineParts line = Line(at, scratch);
  if (!line.has_value) return std::nullopt;
  return std::string(line.value);
}

std::vector<std::pair<int32_t, std::string>> IniText::FindNumbered(std::string_view section,
                                                                   std::string_view prefix,
                                                                   int32_t count) const {
  std::vector<std::pair<int32_t, std::string>> found;
  const size_t header = FindSection(section);
  if (header == lines_.size() || count < 1) return found;
  // The first line of each number in the section, in order of number and then of line.
  std::vector<std::pair<int32_t, size_t>> numbered;
  std::string scratch;
  for (size_t i = header + 1; i < lines_.size() && !(lines_[i] & kSectionBit); ++i) {
    if (const auto n = NumberAfter(Line(i, scratch).name, prefix, count)) {
      numbered.emplace_back(*n, i);
    }
  }
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t k = 0; k < numbered.size(); ++k) {
    if (k > 0 && numbered[k].first == numbered[k - 1].first) continue;
    // A first line without "=" hides the later ones of its name.
    const LineParts line = Line(numbered[k].second, scratch);
    if (line.has_value) found.emplace_back(numbered[k].first, std::string(line.value));
  }
  return found;
}

void IniText::SwitchToUtf16() {
  text_ = decode_(text_);
  encoding_ = Encoding::kUtf16Le;
  body_ = 0;
  Parse();
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (!Encodable(section) || !Encodable(key) || !Encodable(value)) SwitchToUtf16();
  const size_t header = FindSection(section);
  if (header == lines_.size()) {
    std::string added;
    if (text_.size() > body_) {
      if (!IsLineBreak(text_.back())) added += "\r\n";
      // A blank line between sections, unless the text ends in one already.
      std::string scratch;
      if (lines_.empty() || LineBreakCount(std::string_view(text_).substr(
                                Line(lines_.size() - 1, scratch).end)) < 2) {
        added += "\r\n";
      }
    }
    added += Encode("[" + std::string(section) + "]") + "\r\n";
    added += Encode(std::string(key) + "=" + std::string(value)) + "\r\n";
    text_ += added;
  } else {
    size_t last = 0;
    const size_t at = FindKey(header, key, last);
    std::string scratch;
    if (at != lines_.size()) {
      const LineParts line = Line(at, scratch);
      // The key's own bytes up to its "=" stay; the value after it is replaced.
      const std::string_view bytes(text_.data() + line.begin, line.end - line.begin);
      const size_t eq = bytes.find('=');
      std::string replaced;
      if (eq != std::string_view::npos) {
        replaced = std::string(bytes.substr(0, eq + 1)) + Encode(value);
      } else {
        std::string_view name = bytes;
        while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
        replaced = std::string(name) + "=" + Encode(value);
      }
      text_.replace(line.begin, line.end - line.begin, replaced);
    } else {
      const LineParts line = Line(last, scratch);
      // After the first line break that ends the section's last line; blank lines stay below.
      size_t break_length = line.next - line.end;
      if (break_length > 1) {
        break_length = (text_[line.end] == '\r' && text_[line.end + 1] == '\n') ? 2 : 1;
      }
      std::string added = break_length == 0 ? "\r\n" : "";
      added += Encode(std::string(key) + "=" + std::string(value)) + "\r\n";
      text_.insert(line.end + break_length, added);
    }
  }
  Parse();
}

std::string ClipProfileValue(std::string_view stored, size_t limit,
                             size_t (*units)(std::string_view character)) {
  const bool quoted =
      stored.size() >= 2 && (stored[0] == '"' || stored[0] == '\'') && stored.back() == stored[0];
  std::string_view text = quoted ? stored.substr(1) : stored;
  size_t copied_units = 0;
  size_t copied_bytes = 0;
  size_t last_length = 0;
  size_t total_units = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length =
        std::min(Utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
    const size_t n = units(text.substr(i, length));
    if (copied_bytes == i && copied_units + n <= limit) {
      copied_units += n;
      copied_bytes += length;
      last_length = length;
    }
    total_units += n;
    i += length;
  }
  std::string out(text.substr(0, copied_bytes));
  if (quoted && total_units <= limit + 1) out.resize(out.size() - last_length);
  return out;
}

}  // namespace tarvo
