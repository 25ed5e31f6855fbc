#include "settings/IniText.h"

#include <algorithm>

namespace tarvo {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// White space as the profile reader trims it, ^Z (an old end-of-file mark) included.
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

}  // namespace

IniText::IniText(std::string raw, Converter decode, Converter encode)
    : raw_(std::move(raw)), decode_(decode), encode_(encode) {
  if (raw_.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
    body_ = kByteOrderMark.size();
    utf8_ = true;
  }
  Parse();
}

void IniText::Parse() {
  lines_.clear();
  size_t pos = body_;
  while (pos < raw_.size()) {
    Line line;
    line.begin = pos;
    while (pos < raw_.size() && !IsLineBreak(raw_[pos])) ++pos;
    line.end = pos;
    while (pos < raw_.size() && IsLineBreak(raw_[pos])) ++pos;
    line.next = pos;
    const std::string_view bytes(raw_.data() + line.begin, line.end - line.begin);
    const std::string decoded = utf8_ ? std::string(bytes) : decode_(bytes);
    const std::string_view text = Trim(decoded);
    if (text.empty()) {
      line.kind = Kind::kBlank;
    } else if (const size_t close = text.rfind(']');
               text[0] == '[' && close != 0 && close != std::string_view::npos) {
      line.kind = Kind::kSection;
      line.name = std::string(UpToNul(Trim(text.substr(1, close - 1))));
    } else {
      line.kind = Kind::kKey;
      const size_t eq = text.find('=');
      line.name = std::string(UpToNul(Trim(text.substr(0, eq))));
      if (eq != std::string_view::npos) {
        line.has_value = true;
        line.value = std::string(UpToNul(Trim(text.substr(eq + 1))));
      }
    }
    lines_.push_back(std::move(line));
  }
}

size_t IniText::FindSection(std::string_view section) const {
  section = Trim(UpToNul(section));
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection && SameName(lines_[i].name, section)) return i;
  }
  return lines_.size();
}

size_t IniText::FindKey(size_t header, std::string_view key, size_t& last) const {
  key = Trim(UpToNul(key));
  last = header;
  size_t found = lines_.size();
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::kSection; ++i) {
    if (lines_[i].kind == Kind::kBlank) continue;
    last = i;
    if (found == lines_.size() && SameName(lines_[i].name, key)) found = i;
  }
  return found;
}

std::optional<std::string> IniText::Find(std::string_view section, std::string_view key) const {
  if (Trim(UpToNul(key)).empty()) return std::nullopt;
  const size_t header = FindSection(section);
  if (header == lines_.size()) return std::nullopt;
  size_t last = 0;
  const size_t at = FindKey(header, key, last);
  if (at == lines_.size() || !lines_[at].has_value) return std::nullopt;
  return lines_[at].value;
}

std::string IniText::Encode(std::string_view utf8) const {
  return utf8_ ? std::string(utf8) : encode_(utf8);
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  const size_t header = FindSection(section);
  if (header == lines_.size()) {
    std::string added;
    if (raw_.size() > body_) {
      if (!IsLineBreak(raw_.back())) added += "\r\n";
      // A blank line between sections, unless the text ends in one already.
      if (lines_.empty() || LineBreakCount(std::string_view(raw_).substr(lines_.back().end)) < 2) {
        added += "\r\n";
      }
    }
    added += Encode("[" + std::string(section) + "]") + "\r\n";
    added += Encode(std::string(key) + "=" + std::string(value)) + "\r\n";
    raw_ += added;
  } else {
    size_t last = 0;
    const size_t at = FindKey(header, key, last);
    if (at != lines_.size()) {
      const Line& line = lines_[at];
      // The key's own bytes up to its "=" stay; the value after it is replaced.
      const std::string_view bytes(raw_.data() + line.begin, line.end - line.begin);
      const size_t eq = bytes.find('=');
      std::string replaced;
      if (eq != std::string_view::npos) {
        replaced = std::string(bytes.substr(0, eq + 1)) + Encode(value);
      } else {
        std::string_view name = bytes;
        while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
        replaced = std::string(name) + "=" + Encode(value);
      }
      raw_.replace(line.begin, line.end - line.begin, replaced);
    } else {
      const Line& line = lines_[last];
      // After the first line break that ends the section's last line; blank lines stay below.
      size_t break_length = line.next - line.end;
      if (break_length > 1) {
        break_length = (raw_[line.end] == '\r' && raw_[line.end + 1] == '\n') ? 2 : 1;
      }
      std::string added = break_length == 0 ? "\r\n" : "";
      added += Encode(std::string(key) + "=" + std::string(value)) + "\r\n";
      raw_.insert(line.end + break_length, added);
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
