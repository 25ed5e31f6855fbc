#include "settings/IniFile.h"

#include <limits>

#include "platform/Platform.h"
#include "settings/IniText.h"

namespace tarvo {
namespace {

// The reader's buffer holds 1023 bytes and a terminating zero.
constexpr size_t kMaxValueBytes = 1023;

std::string Decode(std::string_view ansi) {
  return platform::AnsiToUtf8(ansi);
}
std::string Encode(std::string_view utf8) {
  return platform::Utf8ToAnsi(utf8);
}

size_t AnsiUnits(std::string_view character) {
  return static_cast<unsigned char>(character[0]) < 0x80 ? 1 : Encode(character).size();
}

std::string ResolvedPath(const std::string& path) {
  return platform::ResolveNameIgnoringCase(platform::FolderPart(path),
                                           platform::FileNamePart(path));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits to the end of the text, at most 32 bits of them, read as two's complement.
bool ParseHex(std::string_view digits, int32_t& out) {
  if (digits.empty()) return false;
  uint64_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint64_t>(d);
    if (value > 0xFFFFFFFFu) return false;
  }
  out = static_cast<int32_t>(static_cast<uint32_t>(value));
  return true;
}

}  // namespace

bool ParseIniInteger(std::string_view text, int32_t& out) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex(text.substr(2), out);
  }
  if (!text.empty() && text[0] == '$') return ParseHex(text.substr(1), out);
  while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(value);
  return true;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  // The reader drops trailing blanks of the default, whatever it is asked for.
  while (!default_value.empty() && default_value.back() == ' ') default_value.remove_suffix(1);
  std::optional<std::string> stored;
  if (platform::ReadWholeFile(ResolvedPath(path_), read_buffer_)) {
    // Every read looks at the file as it is now; only the parsing is saved while the bytes stay
    // the same (the runner reads thousands of list entries from one unchanged file).
    if (!parsed_ || parsed_->raw() != read_buffer_) {
      parsed_ = std::make_shared<const IniText>(read_buffer_, Decode, Encode);
    }
    stored = parsed_->Find(section, key);
  }
  return ClipProfileValue(stored ? *stored : default_value, kMaxValueBytes, AnsiUnits);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t default_value) const {
  int32_t value = default_value;
  return ParseIniInteger(ReadString(section, key, ""), value) ? value : default_value;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string path = ResolvedPath(path_);
  if (value.find_first_of("\r\n") != std::string_view::npos ||
      key.find_first_of("\r\n=") != std::string_view::npos ||
      section.find_first_of("\r\n]") != std::string_view::npos) {
    throw SettingsWriteError("Unable to write to " + path + ": a line break in the value");
  }
  const std::optional<std::string> content = platform::ReadWholeFile(path);
  if (!content && platform::FileExists(path))
    throw SettingsWriteError("Unable to write to " + path);
  IniText text(content.value_or(std::string()), Decode, Encode);
  text.Set(section, key, value);
  if (!platform::WriteFileAtomically(path, text.raw())) {
    throw SettingsWriteError("Unable to write to " + path);
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace tarvo
