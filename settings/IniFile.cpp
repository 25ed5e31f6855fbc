/*
 * IniFile keeps one parsed IniText of the settings file and checks it again on every read through
 * Current, which re-reads the file when its stamp changed or is too recent to trust. Reads clip
 * values to the reader's 1023-byte limit, measured in ANSI bytes. Writes check every entry and
 * take the file's lock. Under the lock they parse the file again, apply all entries and replace
 * the file atomically. Decode and Encode are the conversions IniText uses between the file's bytes
 * and UTF-8.
 */
#include "settings/IniFile.h"

#include <chrono>
#include <limits>
#include <optional>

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

// ANSI bytes one UTF-8 character takes, so the clip measures the file's encoding. An ASCII lead
// byte counts 1 without a conversion.
size_t AnsiUnits(std::string_view character) {
  return static_cast<unsigned char>(character[0]) < 0x80 ? 1 : Encode(character).size();
}

// A file changed this recently may change again within the same tick of the file system's
// clock without its stamp showing it; it is compared byte for byte until it has settled.
constexpr int64_t kSettledNs = 2'000'000'000;

std::string NotAFileMessage(const std::string& path) {
  return "設定ファイル " + path + " は通常のファイルではないため読み書きできません。\n" +
         "The settings file " + path + " is not a regular file; it is not read or written.";
}

// The name is resolved on every call, so a file differing only in letter case, created after
// construction, is still found.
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
    // Leading zeros pass, but any value above 0xFFFFFFFF fails: "FFFFFFFF" is accepted,
    // "100000000" is not.
    if (value > 0xFFFFFFFFu) return false;
  }
  // The bits are taken as they are: $80000000 becomes -2147483648.
  out = static_cast<int32_t>(static_cast<uint32_t>(value));
  return true;
}

}  // namespace

bool ParseIniInteger(std::string_view text, int32_t& out) {
  // Hex forms are tested before blanks are skipped, so " $10" fails. "0x" alone takes the decimal
  // path and fails at 'x'.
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
    // The bound is max + 1 so that "-2147483648" fits before the sign is applied. A positive
    // 2147483648 is refused after negation.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(value);
  return true;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::~IniFile() = default;

const IniText* IniFile::Current() const {
  const std::string path = ResolvedPath(path_);
  const platform::FileStamp stamp = platform::StampOf(path);
  // A non-regular file is refused from its stamp alone, before any open, so a FIFO never blocks
  // the read.
  if (stamp.kind == platform::FileKind::kOther) throw SettingsReadError(NotAFileMessage(path));
  if (stamp.kind != platform::FileKind::kRegular) {
    parsed_.reset();
    return nullptr;
  }
  const int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  // A stamp less than two seconds old is not trusted. A file modified 1.5 s ago is read again even
  // when its stamp is unchanged.
  const bool settled = now_ns - stamp.modified_ns > kSettledNs;
  if (parsed_ && stamp == stamp_ && settled) return parsed_.get();
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    // Gone, or swapped for something that is no file, between the two looks.
    parsed_.reset();
    if (platform::StampOf(path).kind == platform::FileKind::kOther) {
      throw SettingsReadError(NotAFileMessage(path));
    }
    return nullptr;
  }
  // Bytes equal to those already parsed keep the existing IniText; only the stamp is refreshed.
  if (!parsed_ || !parsed_->Holds(bytes)) {
    parsed_ = std::make_unique<const IniText>(std::move(bytes), Decode, Encode);
  }
  // The stamp comes from before the read. A change between the two looks leaves a newer stamp on
  // disk, so the next read reads the file again.
  stamp_ = stamp;
  return parsed_.get();
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  // The reader drops trailing blanks of the default, whatever it is asked for.
  while (!default_value.empty() && default_value.back() == ' ') default_value.remove_suffix(1);
  std::optional<std::string> stored;
  if (const IniText* text = Current()) stored = text->Find(section, key);
  // Stored values and defaults pass through the same clip.
  return ClipProfileValue(stored ? *stored : default_value, kMaxValueBytes, AnsiUnits);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t default_value) const {
  int32_t value = default_value;
  // The empty default fails to parse, so a missing key yields default_value.
  return ParseIniInteger(ReadString(section, key, ""), value) ? value : default_value;
}

std::vector<std::string> IniFile::ReadNumberedStrings(std::string_view section,
                                                      std::string_view prefix,
                                                      int32_t count) const {
  std::vector<std::string> values;
  const IniText* text = Current();
  if (text == nullptr) return values;
  auto found = text->FindNumbered(section, prefix, count);
  values.reserve(found.size());
  for (auto& [n, stored] : found) {
    values.push_back(ClipProfileValue(stored, kMaxValueBytes, AnsiUnits));
    std::string().swap(stored);  // the list is held once, not twice
  }
  return values;
}

IniFile::Content IniFile::content() const {
  const IniText* text = Current();
  if (text != nullptr) return text->Blank() ? Content::kBlank : Content::kText;
  // A second stamp tells a missing file from one that exists but could not be read, such as one of
  // mode 000.
  return platform::StampOf(ResolvedPath(path_)).kind == platform::FileKind::kMissing
             ? Content::kMissing
             : Content::kUnreadable;
}

bool IniFile::HasSection(std::string_view section) const {
  const IniText* text = Current();
  return text != nullptr && text->HasSection(section);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Write({IniEntry{std::string(section), std::string(key), std::string(value)}});
}

void IniFile::Write(const std::vector<IniEntry>& entries) {
  for (const IniEntry& entry : entries) {
    // Every entry is checked before the lock is taken, so one bad entry writes nothing. A line
    // break would split the line, '=' would end the key, and ']' would close the header.
    if (entry.value.find_first_of("\r\n") != std::string::npos ||
        entry.key.find_first_of("\r\n=") != std::string::npos ||
        entry.section.find_first_of("\r\n]") != std::string::npos) {
      throw SettingsWriteError("Unable to write to " + ResolvedPath(path_) +
                               ": a line break in the value");
    }
  }
  // From the read to the rename, no other writer of this file may come between: its keys would
  // be lost with the whole file this write puts in place.
  const std::unique_ptr<platform::FileLock> lock = platform::FileLock::Acquire(ResolvedPath(path_));
  if (lock == nullptr) {
    throw SettingsWriteError("Unable to write to " + ResolvedPath(path_) +
                             ": its lock file cannot be opened");
  }
  // Temporary files are removed only under the lock, since without it they could belong to a
  // living writer.
  platform::RemoveAtomicWriteLeftovers(ResolvedPath(path_));
  // Resolved again under the lock: another program may have created the file meanwhile.
  const std::string path = ResolvedPath(path_);
  const platform::FileStamp stamp = platform::StampOf(path);
  if (stamp.kind == platform::FileKind::kOther) throw SettingsWriteError(NotAFileMessage(path));
  std::string content;
  // A missing file starts as empty text, so the write creates it. Any other read failure throws
  // and leaves the file unchanged.
  if (stamp.kind != platform::FileKind::kMissing && !platform::ReadWholeFile(path, content)) {
    throw SettingsWriteError("Unable to write to " + path + ": " +
                             platform::Status::FromLastError().reason());
  }
  // Parsed from the bytes just read under the lock, not from parsed_, so keys another program
  // saved meanwhile survive.
  IniText text(std::move(content), Decode, Encode);
  text.Set(entries);
  if (const platform::Status written = platform::WriteFileAtomically(path, text.raw()); !written) {
    throw SettingsWriteError("Unable to write to " + path + ": " + written.reason());
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  // Written in decimal, which ParseIniInteger reads back for the whole int32 range.
  WriteString(section, key, std::to_string(value));
}

}  // namespace tarvo
