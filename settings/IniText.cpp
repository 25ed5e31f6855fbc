#include "settings/IniText.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/Utf8.h"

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
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  }
  return platform::Utf16ToUtf8(units);
}

std::string Utf8ToUtf16(std::string_view utf8, bool big_endian) {
  // Never fails: the policy maps each byte that is not UTF-8 to a character.
  const std::u16string units = *platform::Utf8ToUtf16(utf8, platform::kUtf8Latin1);
  std::string out;
  out.reserve(units.size() * 2);
  for (const char16_t unit : units) AppendUnit(out, unit, big_endian);
  return out;
}

namespace {

// The byte that the three bytes at the start of `s` escape (U+DC80..U+DCFF), or -1.
int EscapedByte(std::string_view s) {
  const platform::Utf8Char c = platform::ReadUtf8Char(s, /*surrogates=*/true);
  return c.size > 0 && c.code >= 0xDC80 && c.code <= 0xDCFF ? static_cast<int>(c.code - 0xDC00)
                                                            : -1;
}

bool IsUtf16(IniText::Encoding encoding) {
  return encoding == IniText::Encoding::kUtf16Le || encoding == IniText::Encoding::kUtf16Be;
}

}  // namespace

std::string EscapeBytes(std::string_view bytes) {
  // Never fails: the policy escapes each byte that is not UTF-8.
  return *platform::RecodeUtf8(bytes, platform::kUtf8EscapeBytes);
}

std::string UnescapeBytes(std::string_view text) {
  if (text.find('\xED') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const int b = EscapedByte(text.substr(i)); b >= 0) {
      out += static_cast<char>(b);
      i += 3;
    } else {
      out += text[i++];
    }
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
  SkipRepeatedMarks();
  Parse();
}

void IniText::SkipRepeatedMarks() {
  // In a code-page file a mark is no mark: EF BB BF are three characters of its code page.
  if (encoding_ == Encoding::kCodePage) return;
  while (std::string_view(text_).substr(body_, kUtf8Mark.size()) == kUtf8Mark) {
    body_ += kUtf8Mark.size();
  }
}

std::string IniText::Value(std::string_view stored) const {
  return IsUtf16(encoding_) ? UnescapeBytes(stored) : std::string(stored);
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

void IniText::AppendEncoded(std::string& out, std::string_view utf8) const {
  if (IsAscii(utf8)) {
    out += utf8;
  } else {
    out += Encode(utf8);
  }
}

std::string IniText::Encode(std::string_view utf8) const {
  if (IsAscii(utf8)) return std::string(utf8);
  if (encoding_ == Encoding::kCodePage) return encode_(utf8);
  return IsUtf16(encoding_) ? EscapeBytes(utf8) : std::string(utf8);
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
  return Value(line.value);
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
    if (line.has_value) found.emplace_back(numbered[k].first, Value(line.value));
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
  Set({IniEntry{std::string(section), std::string(key), std::string(value)}});
}

void IniText::AppendSection(std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string added;
  if (text_.size() > body_) {
    if (!IsLineBreak(text_.back())) added += "\r\n";
    // A blank line between sections, unless the text ends in one already.
    std::string scratch;
    if (lines_.empty() ||
        LineBreakCount(std::string_view(text_).substr(Line(lines_.size() - 1, scratch).end)) < 2) {
      added += "\r\n";
    }
  }
  added += Encode("[" + std::string(section) + "]") + "\r\n";
  for (const auto& [key, value] : keys) added += Encode(key + "=" + value) + "\r\n";
  text_ += added;
  Parse();
}

void IniText::Set(const std::vector<IniEntry>& entries) {
  // Names as lookups compare them (blanks trimmed, up to a NUL, ASCII letters without regard
  // to case), hashed without copies: a save may bring tens of thousands of keys.
  struct NameHash {
    size_t operator()(std::string_view name) const {
      size_t hash = 14695981039346656037u;
      for (char c : name) hash = (hash ^ static_cast<unsigned char>(Lower(c))) * 1099511628211u;
      return hash;
    }
  };
  struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const { return SameName(a, b); }
  };
  using NameIndex = std::unordered_map<std::string_view, size_t, NameHash, NameEqual>;
  const auto lookup_name = [](std::string_view name) { return Trim(UpToNul(name)); };

  // The entries by section, in order of first mention; in each, the keys in order of first
  // mention (`first`, whose spelling is written) with their last value (`last`).
  struct Key {
    size_t first;
    size_t last;
  };
  struct Group {
    std::string_view section;
    std::vector<Key> keys;
    NameIndex index;
  };
  std::vector<Group> groups;
  NameIndex group_index;
  bool encodable = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    const IniEntry& entry = entries[i];
    const std::string_view section = Trim(entry.section);
    encodable =
        encodable && Encodable(section) && Encodable(Trim(entry.key)) && Encodable(entry.value);
    auto [g, new_group] = group_index.try_emplace(lookup_name(section), groups.size());
    if (new_group) groups.push_back({section, {}, {}});
    Group& group = groups[g->second];
    auto [k, new_key] = group.index.try_emplace(lookup_name(entry.key), group.keys.size());
    if (new_key) {
      group.keys.push_back({i, i});
    } else {
      group.keys[k->second].last = i;
    }
  }
  if (!encodable) SwitchToUtf16();

  // Keys of sections that exist: each replaced value and each run of new keys is one edit of
  // the text as it is now; all edits are then made in one pass.
  struct Edit {
    size_t begin;
    size_t end;
    std::string_view kept;  // bytes of the old line that stay before the new value
    size_t entry;           // the entry whose value goes in
    // A run of new keys instead: these keys of `group`, after a line break when the section's
    // last line has none.
    const Group* group = nullptr;
    const std::vector<size_t>* run = nullptr;
    bool line_break_first = false;
  };
  std::deque<std::vector<size_t>> runs;
  std::vector<Edit> edits;
  edits.reserve(entries.size());
  std::vector<const Group*> new_sections;
  std::deque<std::string> decoded_names;  // names that live in no line of the text
  std::string scratch;
  for (const Group& group : groups) {
    const size_t header = FindSection(group.section);
    if (header == lines_.size()) {
      new_sections.push_back(&group);
      continue;
    }
    // The first line of each name in the section, and its last line.
    NameIndex first_line;
    size_t last = header;
    for (size_t i = header + 1; i < lines_.size() && !(lines_[i] & kSectionBit); ++i) {
      last = i;
      std::string_view name = Line(i, scratch).name;
      if (!scratch.empty() && name.data() >= scratch.data() &&
          name.data() <= scratch.data() + scratch.size()) {
        name = decoded_names.emplace_back(name);
        scratch.clear();
      }
      first_line.try_emplace(name, i);
    }
    std::vector<size_t>* run = nullptr;
    for (size_t k = 0; k < group.keys.size(); ++k) {
      const Key& key = group.keys[k];
      const auto found = first_line.find(lookup_name(entries[key.first].key));
      if (found == first_line.end()) {
        if (run == nullptr) {
          const LineParts line = Line(last, scratch);
          // After the first line break that ends the section's last line; blank lines stay
          // below.
          size_t break_length = line.next - line.end;
          if (break_length > 1) {
            break_length = (text_[line.end] == '\r' && text_[line.end + 1] == '\n') ? 2 : 1;
          }
          const size_t at = line.end + break_length;
          run = &runs.emplace_back();
          edits.push_back({at, at, {}, 0, &group, run, break_length == 0});
        }
        run->push_back(k);
        continue;
      }
      const LineParts line = Line(found->second, scratch);
      // The key's own bytes up to its "=" stay; the value after it is replaced.
      const std::string_view bytes(text_.data() + line.begin, line.end - line.begin);
      const size_t eq = bytes.find('=');
      std::string_view kept = bytes.substr(0, eq == std::string_view::npos ? bytes.size() : eq);
      if (eq == std::string_view::npos) {
        while (!kept.empty() && IsBlank(kept.back())) kept.remove_suffix(1);
      }
      edits.push_back({line.begin, line.end, kept, key.last});
    }
  }
  if (!edits.empty()) {
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string text;
    text.reserve(text_.size() + text_.size() / 2);
    size_t copied = 0;
    for (const Edit& edit : edits) {
      text.append(text_, copied, edit.begin - copied);
      if (edit.group == nullptr) {
        text += edit.kept;
        text += '=';
        AppendEncoded(text, entries[edit.entry].value);
      } else {
        if (edit.line_break_first) text += "\r\n";
        for (const size_t k : *edit.run) {
          const Key& key = edit.group->keys[k];
          AppendEncoded(text, Trim(entries[key.first].key));
          text += '=';
          AppendEncoded(text, entries[key.last].value);
          text += "\r\n";
        }
      }
      copied = edit.end;
    }
    text.append(text_, copied, std::string::npos);
    text_ = std::move(text);
    Parse();
  }
  for (const Group* group : new_sections) {
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(group->keys.size());
    for (const Key& key : group->keys) {
      keys.emplace_back(Trim(entries[key.first].key), entries[key.last].value);
    }
    AppendSection(group->section, keys);
  }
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
    // A byte that is not UTF-8 counts as a character of its own.
    const size_t length = std::max<size_t>(platform::ReadUtf8Char(text.substr(i)).size, 1);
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
