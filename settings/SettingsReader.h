// Reads the settings file as one of the two programs reads it: each key with that program's
// default and its rule for a stored number that does not fit (settings/SettingsSchema.h), and
// tells a file the programs can take settings from from one they cannot make sense of.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/IniFile.h"
#include "settings/SettingsSchema.h"

namespace tarvo {

// A stored number outside the field that the reading program refuses to cut it into (the
// runner's 16-bit fields). The message says "Range check error" and names the file, the key and
// the value, in the language the file chooses (`Option` / `Japanese`).
class SettingsRangeError : public std::range_error {
 public:
  using std::range_error::range_error;
};

class SettingsReader {
 public:
  // Reads `file` as `program` does; `file` must outlive the reader.
  SettingsReader(const IniFile& file, schema::Program program);

  // The key's value by the program's rule: its default when missing or no integer; a number
  // outside the field clamped, replaced by the default, or refused with SettingsRangeError.
  // Asking for a key the program never reads is a programming error (std::logic_error).
  int32_t Read(const schema::IntegerKey& key) const;
  std::string Read(const schema::StringKey& key) const;
  // The file list's entries 1 .. count that exist in the file, in order.
  std::vector<std::string> ReadFileEntries(int32_t count) const;

  // Whether the file chooses the English interface (`Option` / `Japanese`, inverted).
  bool English() const;

  // Whether settings can be taken from the file: it is missing or blank (nothing saved yet), or
  // holds at least one of the sections the programs write. False for a file that holds text
  // but none of them (damaged, or in an encoding without its byte order mark) or cannot be
  // read: its settings would silently read as defaults.
  bool Understood() const;
  // What the program tells the user about a file that is not Understood, in the language chosen
  // by `english`: for the settings program a question (Yes: start from the defaults, which
  // replace the file at the next save; No: end and leave the file as it is), for the runner a
  // notice that it made no backup and left the file alone.
  std::string NotUnderstoodText(bool english) const;

 private:
  const IniFile& file_;
  schema::Program program_;
};

}  // namespace tarvo
