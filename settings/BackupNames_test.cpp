#include "settings/BackupNames.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

struct NameCase {
  const char* name;
  const char* base;
  bool reserved_elsewhere;          // the backup folder is another folder
  bool reserved_in_program_folder;  // the backup folder is the program folder
};

TEST(BackupNames, ArchivesAlwaysAndTheSettingsAndLogOnlyInTheProgramFolder) {
  const NameCase kCases[] = {
      {"TARVO2.LZH", "TARVO", true, true},
      {"tarvo2.lzh", "TARVO", true, true},  // case ignored everywhere
      {"TARVO12.EXE", "TARVO", true, true},
      {"TARVO0.LZH", "TARVO", true, true},  // a stored number 0 writes stem TARVO0
      {"TARVO65535.LZH", "TARVO", true, true},
      {"TARVO65536.LZH", "TARVO", false, false},
      {"TARVO02.LZH", "TARVO", false, false},  // no leading zeros in stems
      {"TARVO.LZH", "TARVO", false, false},
      {"TARVOX.LZH", "TARVO", false, false},
      {"TARVO2.LZH.bak", "TARVO", false, false},
      {"TARVO2.TXT", "TARVO", false, false},
      {"BACK7.LZH", "BACK", true, true},
      {"TARVO7.LZH", "BACK", false, false},
      {"7.LZH", "", true, true},  // an empty base gives stems of the number alone
      {"A12.LZH", "A1", true, true},
      // The settings file and the run log lie in the program folder: a copy elsewhere
      // overwrites nothing of the runner's.
      {"tarvo.ini", "X", false, true},
      {"Tarvo.INI", "X", false, true},
      {"TARVO.LOG", "X", false, true},
      {"tarvo.log", "X", false, true},
      {"tarvo.ini.old", "X", false, false},
      {"notes.txt", "TARVO", false, false},
  };
  for (const NameCase& c : kCases) {
    EXPECT_EQ(IsReservedBackupName(c.name, c.base, false), c.reserved_elsewhere)
        << c.name << " / " << c.base << ", another folder";
    EXPECT_EQ(IsReservedBackupName(c.name, c.base, true), c.reserved_in_program_folder)
        << c.name << " / " << c.base << ", the program folder";
  }
}

TEST(BackupNames, ArchiveBaseMustNotLeaveTheFolder) {
  const std::pair<const char*, bool> kCases[] = {
      {"TARVO", true},    {"", true},        {"my backup", true}, {"a.b", true},
      {"../../x", false}, {"..", false},     {"a/b", false},      {"a\\b", false},
      {"C:x", false},     {"/tmp/x", false}, {"x..y", false},
  };
  for (const auto& [base, ok] : kCases) EXPECT_EQ(ArchiveBaseStaysInFolder(base), ok) << base;
}

}  // namespace
}  // namespace tarvo
