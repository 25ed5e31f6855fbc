// Reader and writer of the settings file (a Windows profile file, "INI"), shared by both programs.
//
// Reads follow what the Windows profile functions read (GetPrivateProfileStringA). The file is
// read and parsed once and kept while it stays as it was: each read asks the system whether the
// file changed (identity, size and times, no reading) and reads it again only then, so another
// program's save is seen at the next read. A file changed within the last two seconds is read
// again to compare, since two writes within one tick of the file system's clock can leave the
// same times behind.
//
// A write changes one key (WriteString) or any number of keys at once (Write) and replaces the
// whole file crash-safely: a temporary file in the same folder is written, flushed and renamed
// over it, so the file on disk is always the whole old one or the whole new one: all the keys of
// one Write are in it, or none. Each write holds the file's lock (platform::FileLock) from its
// read to its rename, so the runner's run record and a save of the settings program never lose
// each other's keys; under the lock, temporary files that a killed writer left are removed.
//
// A settings file that is not a regular file (a FIFO, a device, or a link to one) is refused:
// never opened, reads and writes throw.
//
// Texts are UTF-8 here; the file itself is in the system's ANSI code page on Windows, or in
// UTF-8 or UTF-16 when it says so by its byte order mark (settings/IniText.h).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "settings/IniText.h"

namespace tarvo {

// A write that failed. The message names the file's full path and, after a colon, why: the
// system's reason ("Unable to write to <path>: Permission denied"); the file is unchanged.
class SettingsWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A settings file that may not be read: it is not a regular file. The message names the file.
class SettingsReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  // Open: `path` is the full path of the file. The name part is matched without regard to
  // letter case ("Tarvo.ini" and "tarvo.ini" are one file); the file need not exist.
  explicit IniFile(std::string path);
  // Close: nothing to flush.
  ~IniFile();

  const std::string& path() const { return path_; }

  // The key's value, or `default_value` when the file, the section or the key is missing. At
  // most 1023 bytes (of the file's encoding) are returned. As the Windows reader does, a value
  // (or default) in matching quotes is returned without them, and trailing blanks of the default
  // are dropped; the line rules are in settings/IniText.h.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // The key's value converted by ParseIniInteger; `default_value` when the key is missing or its
  // text is no integer.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t default_value) const;
  // The values of the keys `prefix`1 to `prefix``count` of `section` that exist, in order of n,
  // each as ReadString returns it: what reading them one by one and skipping the missing ones
  // gives, in one pass over the file however large `count` is.
  std::vector<std::string> ReadNumberedStrings(std::string_view section, std::string_view prefix,
                                               int32_t count) const;
  // All reads throw SettingsReadError when the file is not a regular file.

  // What the file holds as a whole: nothing (missing), blank lines only, text, or nothing that
  // can be read (it exists but reading it fails).
  enum class Content { kMissing, kBlank, kText, kUnreadable };
  Content content() const;
  // Whether the file holds a header of `section`.
  bool HasSection(std::string_view section) const;

  // Stores `value` as the key's text: in place when the key exists, at the end of its section
  // when it is new, in a new section at the end of the file when the section is missing. Lines
  // the write does not touch stay byte for byte; lines end in CR LF. Waits for the file's lock
  // and reads the file again under it. Throws SettingsWriteError.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  // Stores every entry as WriteString would, one after the other, in one replacement of the
  // file under one hold of its lock: a crash leaves all of them written or none.
  void Write(const std::vector<IniEntry>& entries);

 private:
  // The file as it is now, parsed; nullptr when it is missing or cannot be read.
  const IniText* Current() const;

  std::string path_;
  // The last file content parsed by a read, and the stamp the file had then.
  mutable std::unique_ptr<const IniText> parsed_;
  mutable platform::FileStamp stamp_;
};

// The integer rule of the settings file: optional leading blanks, an optional sign and decimal
// digits; or "$" and hexadecimal digits; or, when longer than two characters, "0x"/"0X" and
// hexadecimal digits. Anything else, an empty text, or a character after the number gives false
// with `out` untouched. A decimal number outside the 32-bit signed range is no integer; up to
// eight hexadecimal digits are taken as the bits of the 32-bit result ($FFFFFFFF is -1).
bool ParseIniInteger(std::string_view text, int32_t& out);

}  // namespace tarvo
