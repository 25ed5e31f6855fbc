#include "settings/BackupNames.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

struct NameCase {
  const char* name;
  const char* base;
  bool reserved;
};

TEST(BackupNames, ReservedNamesAreEveryGenerationTheSettingsAndTheLog) {
  const NameCase kCases[] = {
      {"TARVO2.LZH", "TARVO", true},
      {"tarvo2.lzh", "TARVO", true},  // case ignored everywhere
      {"TARVO12.EXE", "TARVO", true},
      {"TARVO0.LZH", "TARVO", true},  // a stored number 0 writes stem TARVO0
      {"TARVO65535.LZH", "TARVO", true},
      {"TARVO65536.LZH", "TARVO", false},
      {"TARVO02.LZH", "TARVO", false},  // no leading zeros in stems
      {"TARVO.LZH", "TARVO", false},
      {"TARVOX.LZH", "TARVO", false},
      {"TARVO2.LZH.bak", "TARVO", false},
      {"TARVO2.TXT", "TARVO", false},
      {"BACK7.LZH", "BACK", true},
      {"TARVO7.LZH", "BACK", false},
      {"7.LZH", "", true},  // an empty base gives stems of the number alone
      {"A12.LZH", "A1", true},
      {"tarvo.ini", "X", true},
      {"Tarvo.INI", "X", true},
      {"TARVO.LOG", "X", true},
      {"tarvo.log", "X", true},
      {"tarvo.ini.old", "X", false},
      {"notes.txt", "TARVO", false},
  };
  for (const NameCase& c : kCases) {
    EXPECT_EQ(IsReservedBackupName(c.name, c.base), c.reserved) << c.name << " / " << c.base;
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
