// What a first start of the built program writes when it is closed at once: the default files
// that exist, the program's own folder, once a day, plain copies, Japanese, no delay, the runner
// centred and silent. Shared by the tests that run the program on each system.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/Platform.h"
#include "settings/IniFile.h"

namespace tarvo::control {

inline void ExpectFirstStartDefaults(const std::string& program_folder) {
  const IniFile ini(program_folder + platform::kPathSeparator + "Tarvo.ini");
  int existing = 0;
  for (const std::string& file : platform::DefaultBackupFiles()) {
    if (platform::FileExists(file)) {
      ++existing;
      EXPECT_EQ(ini.ReadString("FILES", "Number_" + std::to_string(existing), ""), file);
    }
  }
  EXPECT_EQ(ini.ReadInteger("FILES", "Number", -1), existing);
  EXPECT_EQ(ini.ReadString("BACKUP", "PATH", ""), program_folder);
  EXPECT_EQ(ini.ReadString("BACKUP", "FileName", ""), "TARVO");
  EXPECT_EQ(ini.ReadInteger("Option", "Option1", -1), 2);
  EXPECT_EQ(ini.ReadInteger("Option", "LZH", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Option", "Attribute", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Option", "Japanese", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Option", "Delay", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Option", "SFX", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Option", "MAX", -1), 7);
  EXPECT_EQ(ini.ReadString("Version", "TARVO_EXE", "missing"), "");
  EXPECT_EQ(ini.ReadString("Version", "TARVO_CTR", ""), "0.1.2");
  EXPECT_EQ(ini.ReadInteger("Form", "Location", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Option", "ShowInfo", -1), 0);
}

}  // namespace tarvo::control
