// Our reader against the reference: kernel32's own profile functions, on the same files.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Platform.h"
#include "platform/win32/WideText.h"
#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "settings/testing/IniReadCases.h"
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

// What GetPrivateProfileStringW reads, in UTF-8.
std::string ReferenceReadW(const std::string& path, const std::string& section,
                           const std::string& key, const std::string& default_value) {
  wchar_t buffer[1024] = {};
  const DWORD n = GetPrivateProfileStringW(platform::win32::Widen(section).c_str(),
                                           platform::win32::Widen(key).c_str(),
                                           platform::win32::Widen(default_value).c_str(), buffer,
                                           1024, platform::win32::Widen(path).c_str());
  return platform::win32::Narrow(std::wstring_view(buffer, n));
}

TEST(IniFileReferenceTest, EveryFileOfTheTableSavedAsUtf16ReadsAsKernel32ReadsIt) {
  for (const read_cases::ReadCase& c : read_cases::AllCases()) {
    if (!c.file) continue;
    // The same text as an editor saves it in UTF-16LE with its byte order mark.
    const std::string text = c.file->compare(0, 3, "\xEF\xBB\xBF") == 0
                                 ? c.file->substr(3)
                                 : platform::AnsiToUtf8(*c.file);
    TempDir dir;
    const std::string path = dir.WriteFile("tarvo.ini", "\xFF\xFE" + Utf8ToUtf16(text, false));
    const std::string reference = ReferenceReadW(path, c.section, c.key, c.default_value);
    EXPECT_EQ(IniFile(path).ReadString(c.section, c.key, c.default_value), reference) << c.name;
  }
}

TEST(IniFileReferenceTest, Kernel32AndWeKeepAUtf16FileUtf16) {
  TempDir dir;
  const std::string path =
      dir.WriteFile("tarvo.ini", "\xFF\xFE" + Utf8ToUtf16("[FILES]\r\nNumber=1\r\n", false));
  IniFile ini(path);
  ini.WriteString("FILES", "Number_1", "C:\\x\\\xED\x95\x9C.txt");
  ASSERT_TRUE(
      WritePrivateProfileStringW(L"DATE", L"Year", L"2026", platform::win32::Widen(path).c_str()));
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, platform::win32::Widen(path).c_str());
  const std::string bytes = testing::ReadFile(path);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(ReferenceReadW(path, "FILES", "Number_1", "x"), "C:\\x\\\xED\x95\x9C.txt");
  EXPECT_EQ(ini.ReadInteger("DATE", "Year", 0), 2026);
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", ""), "C:\\x\\\xED\x95\x9C.txt");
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

namespace tarvo {
namespace {

// Paths with characters outside the system's code page. The suite runs once more for code pages
// 932 and 1252 (CTest sets LC_ALL for wine, which takes the code page from it, and
// TARVO_EXPECTED_ACP to check that it did).
TEST(IniFileCodePageTest, APathTheCodePageCannotHoldIsKeptWhole) {
  if (const char* expected = std::getenv("TARVO_EXPECTED_ACP")) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
  }
  // Hangul is in neither code page 932 nor 1252.
  const std::string outside = "C:\\data\\\xED\x95\x9C\xEA\xB8\x80.txt";
  // A character the code page has: kana for 932, e acute for 1252 (and most others).
  const std::string inside =
      GetACP() == 932 ? "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\a.txt" : "C:\\caf\xC3\xA9\\a.txt";
  TempDir dir;
  const std::string path = dir.Join("tarvo.ini");
  IniFile ini(path);
  ini.WriteInteger("FILES", "Number", 2);
  ini.WriteString("FILES", "Number_1", inside);
  // Still in the code page: nothing needed more.
  ASSERT_NE(testing::ReadFile(path).substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(ReferenceRead(path, "FILES", "Number_1", "x"), inside);

  ini.WriteString("FILES", "Number_2", outside);
  const std::string bytes = testing::ReadFile(path);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "the file became UTF-16LE";
  EXPECT_EQ(bytes.find('?'), std::string::npos);
  EXPECT_EQ(ini.ReadString("FILES", "Number_2", ""), outside);
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", ""), inside);
  EXPECT_EQ(ini.ReadInteger("FILES", "Number", 0), 2);
  // The profile functions read the file as we wrote it.
  EXPECT_EQ(ReferenceReadW(path, "FILES", "Number_2", "x"), outside);
  EXPECT_EQ(ReferenceReadW(path, "FILES", "Number_1", "x"), inside);
  EXPECT_EQ(ReferenceRead(path, "FILES", "Number", "x"), "2");
  EXPECT_EQ(ini.ReadNumberedStrings("FILES", "Number_", 2),
            (std::vector<std::string>{inside, outside}));
}

}  // namespace
}  // namespace tarvo
