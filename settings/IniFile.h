// Reader and writer of the settings file (a Windows profile file, "INI"), shared by both programs.
//
// The object keeps only the path; every read and every write is a separate access to the file,
// so two programs may use one file at the same time. Reads follow what the Windows profile
// functions read (GetPrivateProfileStringA). Writes replace the whole file crash-safely: a
// temporary file in the same folder is written, flushed and renamed over it, so the file on disk
// is always the whole old one or the whole new one.
//
// Texts are UTF-8 here; the file itself is in the system's ANSI code page on Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvo {

class IniText;

// A write that failed. The message names the file's full path; the file is unchanged.
class SettingsWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  // Open: `path` is the full path of the file. The name part is matched without regard to
  // letter case ("Tarvo.ini" and "tarvo.ini" are one file); the file need not exist.
  explicit IniFile(std::string path);
  // Close: nothing to flush.
  ~IniFile() = default;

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

  // Stores `value` as the key's text: in place when the key exists, at the end of its section
  // when it is new, in a new section at the end of the file when the section is missing. Lines
  // the write does not touch stay byte for byte; lines end in CR LF. Throws SettingsWriteError.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);

 private:
  std::string path_;
  // The last file content parsed by a read, reused while the file's bytes are unchanged.
  mutable std::shared_ptr<const IniText> parsed_;
  // The bytes of the latest read; kept so that reading again allocates nothing.
  mutable std::string read_buffer_;
};

// The integer rule of the settings file: optional leading blanks, an optional sign and decimal
// digits; or "$" and hexadecimal digits; or, when longer than two characters, "0x"/"0X" and
// hexadecimal digits. Anything else, an empty text, or a character after the number gives false
// with `out` untouched. A decimal number outside the 32-bit signed range is no integer; up to
// eight hexadecimal digits are taken as the bits of the 32-bit result ($FFFFFFFF is -1).
bool ParseIniInteger(std::string_view text, int32_t& out);

}  // namespace tarvo
