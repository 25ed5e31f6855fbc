// Our reader against the reference: kernel32's own profile functions, on the same files.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/IniReadCases.h"
#include "tests/support/TestSupport.h"

namespace tarvo {
namespace {

using testing::TempDir;

// What GetPrivateProfileStringA reads, in UTF-8, with the buffer of the programs' reader.
std::string ReferenceRead(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& default_value) {
  char buffer[1024] = {};
  const DWORD n =
      GetPrivateProfileStringA(section.c_str(), key.c_str(), default_value.c_str(), buffer,
                               sizeof buffer, platform::Utf8ToAnsi(path).c_str());
  return platform::AnsiToUtf8(std::string_view(buffer, n));
}

TEST(IniFileReferenceTest, EveryFileOfTheTableReadsAsKernel32ReadsIt) {
  for (const read_cases::ReadCase& c : read_cases::AllCases()) {
    TempDir dir;
    const std::string path = dir.Join("tarvo.ini");
    if (c.file) dir.WriteFile("tarvo.ini", *c.file);
    const std::string reference = ReferenceRead(path, c.section, c.key, c.default_value);
    EXPECT_EQ(IniFile(path).ReadString(c.section, c.key, c.default_value), reference) << c.name;
    // The table's own expectation is the reference's answer too, so the Linux build, which
    // has no reference to ask, checks the same thing.
    EXPECT_EQ(platform::AnsiToUtf8(c.expected), reference) << c.name;
  }
}

TEST(IniFileReferenceTest, Kernel32ReadsWhatWeWrite) {
  TempDir dir;
  const std::string path = dir.WriteFile("tarvo.ini", "; note\r\n[Option]\r\nDelay=1\r\n");
  IniFile ini(path);
  ini.WriteInteger("Option", "Delay", 30);
  ini.WriteInteger("option", "LZH", -2);
  ini.WriteString("BACKUP", "PATH", "C:\\Backup Folder");
  ini.WriteString("Version", "TARVO_EXE", "0.1.2");
  EXPECT_EQ(ReferenceRead(path, "Option", "Delay", "x"), "30");
  EXPECT_EQ(ReferenceRead(path, "Option", "LZH", "x"), "-2");
  EXPECT_EQ(ReferenceRead(path, "BACKUP", "PATH", "x"), "C:\\Backup Folder");
  EXPECT_EQ(ReferenceRead(path, "Version", "TARVO_EXE", "x"), "0.1.2");
}

TEST(IniFileReferenceTest, WeReadWhatKernel32Writes) {
  TempDir dir;
  const std::string path = dir.Join("tarvo.ini");
  const std::string ansi_path = platform::Utf8ToAnsi(path);
  ASSERT_TRUE(WritePrivateProfileStringA("FILES", "Number", "2", ansi_path.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("FILES", "Number_1", "C:\\x y\\z.txt", ansi_path.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("DATE", "Year", "2024", ansi_path.c_str()));
  // Make the cached copy of kernel32 reach the disk before we read the file ourselves.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, ansi_path.c_str());
  IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("FILES", "Number", 0), 2);
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", ""), "C:\\x y\\z.txt");
  EXPECT_EQ(ini.ReadInteger("DATE", "Year", 1968), 2024);
}

}  // namespace
}  // namespace tarvo
