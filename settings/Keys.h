// The names of every section and key of the settings file, in one place.
#pragma once

#include <string>

namespace tarvo::keys {

inline constexpr char kSettingsFileName[] = "tarvo.ini";
// The spelling the settings program uses when it saves; the same file as kSettingsFileName.
inline constexpr char kSettingsFileNameForSave[] = "Tarvo.ini";

// Both programs' version, the project version of the build (settings/CMakeLists.txt).
inline constexpr char kVersionText[] = TARVO_VERSION_TEXT;

// [FILES]
inline constexpr char kFiles[] = "FILES";
inline constexpr char kNumber[] = "Number";
// "Number_" + n, n from 1, in decimal without leading zeros.
inline constexpr char kFileEntryPrefix[] = "Number_";
inline std::string FileEntry(int n) {
  return kFileEntryPrefix + std::to_string(n);
}

// [BACKUP]
inline constexpr char kBackup[] = "BACKUP";
inline constexpr char kPath[] = "PATH";
inline constexpr char kFileName[] = "FileName";

// [Option]
inline constexpr char kOption[] = "Option";
inline constexpr char kOption1[] = "Option1";
inline constexpr char kLzh[] = "LZH";
inline constexpr char kLzhf[] = "LZHf";
inline constexpr char kAttribute[] = "Attribute";
inline constexpr char kJapanese[] = "Japanese";
inline constexpr char kDelay[] = "Delay";
inline constexpr char kSfx[] = "SFX";
inline constexpr char kMax[] = "MAX";
inline constexpr char kShowInfo[] = "ShowInfo";

// [Form]
inline constexpr char kForm[] = "Form";
inline constexpr char kLocation[] = "Location";
inline constexpr char kTop[] = "Top";
inline constexpr char kLeft[] = "Left";

// [DATE]
inline constexpr char kDate[] = "DATE";
inline constexpr char kYear[] = "Year";
inline constexpr char kMonth[] = "Month";
inline constexpr char kDay[] = "Day";

// [Version]
inline constexpr char kVersion[] = "Version";
inline constexpr char kTarvoExe[] = "TARVO_EXE";
inline constexpr char kTarvoCtr[] = "TARVO_CTR";

}  // namespace tarvo::keys
