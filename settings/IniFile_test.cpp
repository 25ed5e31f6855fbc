// The settings file through its reader and writer, with real files in temporary folders.
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <optional>

#include "platform/Platform.h"
#include "settings/IniText.h"
#include "settings/Keys.h"
#include "settings/testing/IniReadCases.h"
#include "tests/support/TestSupport.h"

namespace tarvo {
namespace {

using testing::NativePath;
using testing::ReadFile;
using testing::TempDir;

// Lists the folder's file names as UTF-8, sorted, with the lock file left out. The tests compare
// this list to {"tarvo.ini"}, so any temporary or backup file a write leaves behind makes them
// fail.
std::vector<std::string> FolderEntries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(
           std::filesystem::path(std::u8string(dir.path().begin(), dir.path().end())))) {
    // Taking the name as u8string keeps non-ASCII names as UTF-8 bytes, whatever the system code
    // page is.
    const auto u8 = e.path().filename().u8string();
    // The write lock's file stays beside the settings file; it holds nothing.
    if (u8 == u8".tarvo.ini.lock" || u8 == u8"tarvo.ini.lock") continue;
    names.emplace_back(u8.begin(), u8.end());
  }
  // Sorting makes the result independent of the order in which the directory iterator returns
  // entries.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs once for each case of the shared read table, so IniFile is checked against the same files
// the reference test gives to kernel32.
class ReadTableTest : public ::testing::TestWithParam<read_cases::ReadCase> {};

TEST_P(ReadTableTest, ReadsWhatTheProfileReaderReads) {
  const read_cases::ReadCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Join("tarvo.ini");
  if (c.file) dir.WriteFile("tarvo.ini", *c.file);
  const IniFile ini(path);
  // The table holds its expected value in the system code page, while ReadString returns UTF-8, so
  // the expectation is converted before the comparison.
  EXPECT_EQ(ini.ReadString(c.section, c.key, c.default_value), platform::AnsiToUtf8(c.expected));
}

// gtest allows only letters, digits and '_' in parameter names, so every other character of a case
// name becomes '_'; for example "BOM, quoted" becomes "BOM__quoted". Names must stay distinct
// after this mapping.
INSTANTIATE_TEST_SUITE_P(Files, ReadTableTest, ::testing::ValuesIn(read_cases::AllCases()),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name)) {
                             // The cast is needed because std::isalnum is undefined for negative
                             // char values, which bytes of 0x80 and above give.
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// The rule these cases pin down: spaces may precede a decimal number and its sign, but not a hex
// number or a tab. Trailing blanks and stray characters reject the text. Hex ("0x" or "$") wraps
// into 32 bits, so 0xFFFFFFFF gives -1, while decimal must fit in int32_t.
TEST(IniIntegerTest, IntegerRule) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"   42", 42},
      {"-7", -7},
      {"+5", 5},
      {" -7", -7},
      {"00042", 42},
      {"-0", 0},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$1F", 31},
      {"$1f", 31},
      {"0xFFFFFFFF", -1},
      {"$80000000", std::numeric_limits<int32_t>::min()},
      {"2147483647", std::numeric_limits<int32_t>::max()},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"1 2", std::nullopt},
      {"42 ", std::nullopt},
      {"-", std::nullopt},
      {"- 7", std::nullopt},
      {"x", std::nullopt},
      {"0x1G", std::nullopt},
      {"0x-1", std::nullopt},
      {" 0x1F", std::nullopt},
      {" $1F", std::nullopt},
      {"-$1F", std::nullopt},
      {"\t42", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"0x100000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    // The sentinel 12345 checks that a rejected text leaves `out` untouched, since value_or(12345)
    // expects exactly that value.
    int32_t out = 12345;
    const bool ok = ParseIniInteger(c.text, out);
    EXPECT_EQ(ok, c.value.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(out, c.value.value_or(12345)) << '"' << c.text << '"';
  }
}

// Section and key are matched regardless of letter case. A value that fails the integer rule
// ("12abc"), an empty one, a missing key and a missing file all return the default. The quotes of
// "  9" are removed before parsing, and the leading blanks that remain are allowed, so the result
// is 9.
TEST(IniFileTest, ReadIntegerFallsBackToTheDefault) {
  TempDir dir;
  const IniFile ini(
      dir.WriteFile("tarvo.ini", "[Option]\r\nDelay=0x1F\r\nLZH=12abc\r\nMAX=\"  9\"\r\nSFX=\r\n"));
  EXPECT_EQ(ini.ReadInteger("option", "delay", 5), 31);
  EXPECT_EQ(ini.ReadInteger("Option", "LZH", 2), 2);
  EXPECT_EQ(ini.ReadInteger("Option", "MAX", 7), 9);
  EXPECT_EQ(ini.ReadInteger("Option", "SFX", -3), -3);
  EXPECT_EQ(ini.ReadInteger("DATE", "Year", 1968), 1968);
  EXPECT_EQ(IniFile(dir.Join("none.ini")).ReadInteger("DATE", "Day", 30), 30);
}

TEST(IniFileTest, EachReadSeesTheFileAsItIsNow) {
  // One object, as the runner keeps it for the whole run, while another program rewrites the
  // file: a change of the same length must be seen as well as one that changes the size.
  TempDir dir;
  const std::string path = dir.WriteFile("tarvo.ini", "[FILES]\r\nNumber_1=/a/one\r\n");
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", ""), "/a/one");
  dir.WriteFile("tarvo.ini", "[FILES]\r\nNumber_1=/a/two\r\n");
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", ""), "/a/two");
  dir.WriteFile("tarvo.ini", "[FILES]\r\nNumber_1=/a/three\r\nNumber_2=/b\r\n");
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", ""), "/a/three");
  EXPECT_EQ(ini.ReadString("FILES", "Number_2", ""), "/b");
  // A write made through a second object on the same path must also be seen by the first object's
  // next read.
  IniFile other(path);
  other.WriteString("FILES", "Number_2", "/c");
  EXPECT_EQ(ini.ReadString("FILES", "Number_2", ""), "/c");
}

// The first write creates the file. Sections are appended in the order they are first written,
// with a blank line between them. Rewriting Number replaces its value where the line already is,
// so the file still holds one Number line.
TEST(IniFileTest, WritesCreateTheFileAndReadBack) {
  TempDir dir;
  IniFile ini(dir.Join("tarvo.ini"));
  ini.WriteInteger(keys::kFiles, keys::kNumber, 2);
  ini.WriteString(keys::kFiles, keys::FileEntry(1), "C:\\a b\\c.txt");
  ini.WriteString(keys::kBackup, keys::kPath, "D:");
  ini.WriteInteger(keys::kForm, keys::kTop, -5);
  ini.WriteInteger(keys::kFiles, keys::kNumber, 1);
  EXPECT_EQ(ReadFile(ini.path()),
            "[FILES]\r\nNumber=1\r\nNumber_1=C:\\a b\\c.txt\r\n\r\n"
            "[BACKUP]\r\nPATH=D:\r\n\r\n[Form]\r\nTop=-5\r\n");
  EXPECT_EQ(ini.ReadInteger(keys::kForm, keys::kTop, 0), -5);
  EXPECT_EQ(ini.ReadString(keys::kFiles, "number_1", ""), "C:\\a b\\c.txt");
}

TEST(IniFileTest, UntouchedLinesStayByteForByte) {
  TempDir dir;
  // A comment in bytes that no code page needs to map, LF line ends, odd spacing.
  const std::string before = "; \x81\x40\xFF\xFE note\n[Option]\n  Delay = 3 \n[Form]\nTop=1\n";
  IniFile ini(dir.WriteFile("tarvo.ini", before));
  // The existing key is found whatever its case. Its own bytes up to "=" ("  Delay ") stay, and
  // only the value after it is replaced. The new key LZH goes right after the line break that ends
  // the section's last line, ahead of [Form]. It ends in CR LF even though the file uses LF.
  ini.WriteInteger("OPTION", "delay", 10);
  ini.WriteInteger("Option", "LZH", 2);
  EXPECT_EQ(ReadFile(ini.path()),
            "; \x81\x40\xFF\xFE note\n[Option]\n  Delay =10\nLZH=2\r\n[Form]\nTop=1\n");
}

TEST(IniFileTest, TextsAreUtf8HereAndTheCodePageInTheFile) {
  TempDir dir;
  IniFile ini(dir.Join("tarvo.ini"));
  const std::string path = "C:\\Caf\xC3\xA9";
  ini.WriteString("BACKUP", "PATH", path);
  // A file without a mark is written in the system code page, and the value is converted back to
  // UTF-8 when read.
  EXPECT_EQ(ReadFile(ini.path()), "[BACKUP]\r\nPATH=" + platform::Utf8ToAnsi(path) + "\r\n");
  EXPECT_EQ(ini.ReadString("BACKUP", "PATH", ""), path);
  // A file that says it is UTF-8 stays UTF-8.
  IniFile marked(dir.WriteFile("marked.ini", "\xEF\xBB\xBF[BACKUP]\r\n"));
  marked.WriteString("BACKUP", "PATH", path);
  EXPECT_EQ(ReadFile(marked.path()), "\xEF\xBB\xBF[BACKUP]\r\nPATH=" + path + "\r\n");
  EXPECT_EQ(marked.ReadString("BACKUP", "PATH", ""), path);
}

TEST(IniFileTest, AUtf16FileIsReadAndStaysUtf16) {
  // As a Windows editor saves it: UTF-16LE with its byte order mark.
  TempDir dir;
  const std::string kana_path = "C:\\\xE3\x83\x90\xE3\x83\x83\xE3\x82\xAF";
  const std::string text = "[FILES]\r\nNumber=1\r\nNumber_1=" + kana_path + "\r\n";
  // The mark FF FE tells the reader to decode the rest as UTF-16LE.
  IniFile ini(dir.WriteFile("tarvo.ini", "\xFF\xFE" + Utf8ToUtf16(text, false)));
  EXPECT_EQ(ini.ReadInteger("FILES", "Number", 0), 1);
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", ""), kana_path);
  ini.WriteInteger("DATE", "Year", 2026);
  // The text already ends with one line break, so one more is added to make a blank line before
  // the new section. Everything written is encoded back to UTF-16LE behind the same mark.
  EXPECT_EQ(ReadFile(ini.path()),
            "\xFF\xFE" + Utf8ToUtf16(text + "\r\n[DATE]\r\nYear=2026\r\n", false));
  EXPECT_EQ(ini.ReadInteger("DATE", "Year", 0), 2026);
}

TEST(IniFileTest, AWriteOfManyKeysIsOneReplacementOrNothing) {
  TempDir dir;
  const std::string before = "; mine\r\n[Other]\r\nx=1\r\n[FILES]\r\nNumber=1\r\n";
  IniFile ini(dir.WriteFile("tarvo.ini", before));
  // One bad value refuses the whole write: nothing of it reaches the file.
  EXPECT_THROW(
      ini.Write(
          {{"FILES", "Number", "2"}, {"FILES", "Number_1", "/a"}, {"BACKUP", "FileName", "a\nb"}}),
      SettingsWriteError);
  // The bad value sits in the last entry, yet the earlier FILES keys are not written either.
  EXPECT_EQ(ReadFile(ini.path()), before);
  ini.Write({{"FILES", "Number", "2"},
             {"FILES", "Number_1", "/a"},
             {"FILES", "Number_2", "/b"},
             {"Option", "Delay", "3"}});
  // Keys that are missing from an existing section go in after its last line, in the order given.
  // Sections that do not exist yet are appended at the end.
  EXPECT_EQ(ReadFile(ini.path()),
            "; mine\r\n[Other]\r\nx=1\r\n[FILES]\r\nNumber=2\r\nNumber_1=/a\r\nNumber_2=/b\r\n"
            "\r\n[Option]\r\nDelay=3\r\n");
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"tarvo.ini"});
}

TEST(IniFileTest, NumberedReadGivesWhatReadingOneByOneGives) {
  TempDir dir;
  const std::string long_value(1500, 'p');
  IniFile ini(dir.WriteFile("tarvo.ini",
                            "[FILES]\r\nNumber=6\r\nNumber_2=\"/quoted path\"\r\nNumber_1=/one\r\n"
                            "Number_4=" +
                                long_value + "\r\nNumber_6=\r\nNumber_7=/beyond\r\n"));
  std::vector<std::string> one_by_one;
  for (int n = 1; n <= 6; ++n) {
    const std::string v = ini.ReadString("FILES", "Number_" + std::to_string(n), "<missing>");
    if (v != "<missing>") one_by_one.push_back(v);
  }
  // Values come in order of number, not of line (Number_2 appears first in the file). Quotes are
  // removed, and the empty Number_6 counts as a value. Numbers without a line (3, 5) and numbers
  // above the count (7) are skipped.
  EXPECT_EQ(ini.ReadNumberedStrings("FILES", "Number_", 6), one_by_one);
  EXPECT_EQ(one_by_one,
            (std::vector<std::string>{"/one", "/quoted path", long_value.substr(0, 1023), ""}));
  // With the largest count, Number_7 is included too, which makes five values.
  EXPECT_EQ(ini.ReadNumberedStrings("FILES", "Number_", 2147483647).size(), 5u);
  EXPECT_TRUE(IniFile(dir.Join("none.ini")).ReadNumberedStrings("FILES", "Number_", 3).empty());
}

// Names that differ only in letter case reach the existing file, and writes keep its spelling on
// disk, as the last check shows.
TEST(IniFileTest, FileNameLetterCaseNamesOneFile) {
  TempDir dir;
  dir.WriteFile("Tarvo.ini", "[Option]\r\nDelay=4\r\n");
  IniFile lower(dir.Join(keys::kSettingsFileName));
  EXPECT_EQ(lower.ReadInteger("Option", "Delay", 0), 4);
  lower.WriteInteger("Option", "Delay", 5);
  IniFile upper(dir.Join(keys::kSettingsFileNameForSave));
  EXPECT_EQ(upper.ReadInteger("Option", "Delay", 0), 5);
  upper.WriteInteger("Option", "LZH", 1);
  EXPECT_EQ(lower.ReadInteger("Option", "LZH", 0), 1);
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"Tarvo.ini"});
}

TEST(IniFileTest, LineBreakInAValueIsRefused) {
  TempDir dir;
  IniFile ini(dir.WriteFile("tarvo.ini", "[S]\r\nk=v\r\n"));
  // Without this refusal, the value would break into a new line and "[Evil]" would be read as a
  // section header.
  EXPECT_THROW(ini.WriteString("S", "k", "a\r\n[Evil]"), SettingsWriteError);
  EXPECT_EQ(ReadFile(ini.path()), "[S]\r\nk=v\r\n");
}

// The write must fail with an error naming the file and the system's reason after it, and leave
// the file as it was.
void ExpectWriteFails(IniFile& ini, const std::string& before) {
  try {
    ini.WriteString("Option", "Delay", "9");
    // ADD_FAILURE rather than FAIL, so the function goes on to check that the file is unchanged.
    ADD_FAILURE() << "the write did not fail";
  } catch (const SettingsWriteError& e) {
    const std::string message = e.what();
    const std::string head = "Unable to write to " + ini.path() + ": ";
    ASSERT_EQ(message.substr(0, head.size()), head) << message;
    const std::string reason = message.substr(head.size());
    EXPECT_FALSE(reason.empty()) << message;
    // The reason must come from the system, not from a generic fallback text.
    EXPECT_NE(reason, "unknown error") << message;
  }
  EXPECT_EQ(ReadFile(ini.path()), before);
}

TEST(IniFileTest, WriteOntoAReadOnlyFileFailsAndChangesNothing) {
  TempDir dir;
  const std::string before = "[Option]\r\nDelay=3\r\n";
  IniFile ini(dir.WriteFile("tarvo.ini", before));
  // The read-only attribute makes the write fail, and the folder check below shows that no
  // temporary file stays behind.
  ASSERT_TRUE(platform::SetAttributes(ini.path(), platform::kAttrReadOnly));
  ExpectWriteFails(ini, before);
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"tarvo.ini"});
}

TEST(IniFileTest, WriteOntoAFolderOfThatNameFails) {
  TempDir dir;
  std::filesystem::create_directory(
      std::filesystem::path(std::u8string(dir.path().begin(), dir.path().end())) / "tarvo.ini");
  IniFile ini(dir.Join("tarvo.ini"));
  EXPECT_THROW(ini.WriteInteger("Option", "Delay", 1), SettingsWriteError);
  // The failed write must leave the folder in place, not replace or remove it.
  EXPECT_TRUE(platform::FolderExists(ini.path()));
}

TEST(IniFileTest, WriteIntoAReadOnlyFolderFailsAndChangesNothing) {
  TempDir dir;
  const std::string before = "[Option]\r\nDelay=3\r\n";
  IniFile ini(dir.WriteFile("tarvo.ini", before));
  // When the folder cannot be made to refuse new files, the test is skipped instead of failing.
  if (!testing::SetFolderWritable(dir.path(), false)) {
    GTEST_SKIP() << "no way here to make a folder refuse new files to this user (root under "
                    "wine: no folder permissions, no immutable flag)";
  }
  ExpectWriteFails(ini, before);
  // The folder is made writable again before the listing and before the test ends.
  ASSERT_TRUE(testing::SetFolderWritable(dir.path(), true));
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"tarvo.ini"});
}

}  // namespace
}  // namespace tarvo
