/*
 * Answers each program's reads of the settings file. Every key goes through its schema entry, so
 * the calling program's own default and range rule decide the value. A file that yields none of
 * the known sections is flagged, so its settings are not silently taken as defaults. Messages take
 * their language from the file's own Japanese key.
 */
#include "settings/SettingsReader.h"

#include <algorithm>

namespace tarvo {

SettingsReader::SettingsReader(const IniFile& file, schema::Program program)
    : file_(file), program_(program) {}

int32_t SettingsReader::Read(const schema::IntegerKey& key) const {
  const schema::IntegerRead& rule = key.read_by(program_);
  if (!rule.reads) {
    throw std::logic_error(std::string("this program never reads ") + key.section + " / " +
                           key.name);
  }
  const int32_t value = file_.ReadInteger(key.section, key.name, rule.default_value);
  // The test uses the field's range min .. max, but a clamp goes into clamp_min .. clamp_max,
  // which may be narrower. For the settings program, Delay=32768 lies outside -32768 .. 32767 and
  // becomes 60, while Delay=100 lies inside and stays 100. Rules built by detail::Any span every
  // int32_t, so they always return here.
  if (value >= rule.min && value <= rule.max) return value;
  switch (rule.out_of_range) {
    case schema::OutOfRange::kClamp:
      return std::clamp(value, rule.clamp_min, rule.clamp_max);
    case schema::OutOfRange::kDefault:
      return rule.default_value;
    case schema::OutOfRange::kRangeError:
    case schema::OutOfRange::kNone:
      break;
  }
  // kRangeError falls through to here and throws; for example, the runner's Option1=70000 lies
  // outside 0 .. 65535.
  const std::string range = std::to_string(rule.min);
  const std::string stored =
      std::string("[") + key.section + "] " + key.name + "=" + std::to_string(value);
  // The message's language is the file's own choice, read through English(), so the error text
  // matches the interface the user picked.
  if (English()) {
    throw SettingsRangeError("Range check error: " + stored + " in " + file_.path() +
                             " lies outside " + range + " to " + std::to_string(rule.max) + ".");
  }
  throw SettingsRangeError("範囲チェックエラー: 設定ファイル " + file_.path() + " の " + stored +
                           " は " + range + " から " + std::to_string(rule.max) +
                           " の範囲外です。");
}

std::string SettingsReader::Read(const schema::StringKey& key) const {
  // nullptr marks a program that never reads the key. An empty string is a real default, as the
  // runner's is for FILES entries and PATH.
  const char* default_value = key.default_for(program_);
  if (default_value == nullptr) {
    throw std::logic_error(std::string("this program never reads ") + key.section + " / " +
                           key.name);
  }
  return file_.ReadString(key.section, key.name, default_value);
}

// The keys read are Number_1 .. Number_<count> in section FILES.
std::vector<std::string> SettingsReader::ReadFileEntries(int32_t count) const {
  return file_.ReadNumberedStrings(schema::kFileEntry.section, schema::kFileEntry.name, count);
}

// Reads the raw integer with default 0 rather than going through Read, so no program's range rule
// applies: -5 gives Japanese and 70000 gives English.
bool SettingsReader::English() const {
  // Both programs take any value above 0 as English; the settings program's clamping keeps
  // that so.
  return file_.ReadInteger(schema::kJapanese.section, schema::kJapanese.name, 0) >= 1;
}

bool SettingsReader::Understood() const {
  // A missing or blank file counts as understood because it holds nothing yet that defaults could
  // hide; an unreadable one does not.
  switch (file_.content()) {
    case IniFile::Content::kMissing:
    case IniFile::Content::kBlank:
      return true;
    case IniFile::Content::kUnreadable:
      return false;
    case IniFile::Content::kText:
      break;
  }
  // Any one of the six sections is enough. The schema test expects a lower-case [option] to count,
  // so the lookup ignores case.
  for (const char* section :
       {keys::kFiles, keys::kBackup, keys::kOption, keys::kForm, keys::kDate, keys::kVersion}) {
    if (file_.HasSection(section)) return true;
  }
  return false;
}

std::string SettingsReader::NotUnderstoodText(bool english) const {
  const std::string& path = file_.path();
  if (english) {
    const std::string what = "The settings file " + path +
                             " could not be read as settings: it holds none of the sections "
                             "that TARVO writes (it may be damaged, or saved in another "
                             "encoding).";
    // The runner only reports; the settings program's text ends in a yes/no question.
    if (program_ == schema::Program::kRunner) {
      return what + "\nNo backup was made, and the file was left as it is.";
    }
    return what +
           "\n\nStart with the default settings? They replace the file when you close the "
           "window.\nNo: TARVO Control ends and leaves the file as it is.";
  }
  const std::string what =
      "設定ファイル " + path +
      " を設定として読み取れません。TARVO の書くセクションがひとつも"
      "ありません (壊れているか、別の文字コードで保存された可能性があります)。";
  if (program_ == schema::Program::kRunner) {
    return what + "\nバックアップは行わず、ファイルもそのまま残しました。";
  }
  return what +
         "\n\n既定の設定で始めますか? 画面を閉じると、このファイルは既定の設定で置き換えられ"
         "ます。\nいいえ: TARVO Control を終了し、ファイルはそのまま残します。";
}

}  // namespace tarvo
