// The schema of the settings file, read through each program's rules from real files: every
// key's default in each program, and what each program makes of a stored number that does not
// fit its field.
#include "settings/SettingsSchema.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "settings/IniText.h"
#include "settings/SettingsReader.h"
#include "tests/support/TestSupport.h"

namespace tarvo {
namespace {

using schema::Program;
using testing::TempDir;

// What a program reads: a value, or (nullopt) a range error that stops it.
using Outcome = std::optional<int32_t>;
// Marks a sample the program refuses: the read must throw SettingsRangeError instead of returning
// a value.
constexpr std::nullopt_t kRefused = std::nullopt;

// One stored value and what each program makes of it. An outcome left as {} for a program that
// never reads the key is never checked.
struct Sample {
  int32_t stored;
  Outcome runner;
  Outcome control;
};

// One integer key's expected behaviour; the two defaults also say whether each program reads the
// key at all.
struct IntegerRow {
  const schema::IntegerKey* key;
  // nullopt: the program never reads the key.
  std::optional<int32_t> runner_default;
  std::optional<int32_t> control_default;
  std::vector<Sample> samples;
};

// Every integer key, as Parts of the two programs' start-up describe them.
std::vector<IntegerRow> IntegerRows() {
  // The largest int32_t, which every Any rule must keep exactly as stored.
  constexpr int32_t kBig = 2147483647;
  // Attribute=65536 is refused by the runner (outside 0 .. 65535) and clamped to 65535 by the
  // settings program. Delay=32768 is kept by the runner but leaves the settings program's 16-bit
  // field and becomes 60. MAX=0 falls below 1 and reads as the default 7.
  return {
      {&schema::kNumber, 0, 0, {{-1, -1, -1}, {kBig, kBig, kBig}}},
      {&schema::kOption1, 0, 1, {{4, 4, 4}, {70000, kRefused, 70000}, {-1, kRefused, -1}}},
      {&schema::kLzh, 0, 2, {{65535, 65535, 65535}, {65536, kRefused, 65536}, {-3, kRefused, -3}}},
      {&schema::kLzhf, 1, std::nullopt, {{0, 0, {}}, {-1, kRefused, {}}, {65536, kRefused, {}}}},
      {&schema::kAttribute, 1, 0, {{1, 1, 1}, {65536, kRefused, 65535}, {-1, kRefused, 0}}},
      {&schema::kJapanese, 0, 0, {{1, 1, 1}, {70000, 70000, 65535}, {-5, -5, 0}}},
      {&schema::kDelay,
       0,
       0,
       {{100, 100, 100}, {-5, -5, -5}, {32768, 32768, 60}, {-32769, -32769, 0}, {kBig, kBig, 60}}},
      {&schema::kSfx, 0, 0, {{7, 7, 7}, {-1, -1, -1}}},
      {&schema::kMax, std::nullopt, 7, {{99, {}, 99}, {1, {}, 1}, {0, {}, 7}, {-4, {}, 7}}},
      {&schema::kShowInfo, 0, 0, {{5, 5, 5}, {-2, -2, -2}}},
      {&schema::kLocation, 0, 0, {{-1, -1, -1}, {5, 5, 5}}},
      {&schema::kTop, 0, std::nullopt, {{-100, -100, {}}}},
      {&schema::kLeft, 0, std::nullopt, {{70000, 70000, {}}}},
      {&schema::kYear, 1968, std::nullopt, {{2026, 2026, {}}, {65536, kRefused, {}}}},
      {&schema::kMonth, 9, std::nullopt, {{12, 12, {}}, {-5, kRefused, {}}}},
      {&schema::kDay, 30, std::nullopt, {{31, 31, {}}, {100000, kRefused, {}}}},
  };
}

std::string Describe(const schema::IntegerKey& key) {
  return std::string(key.section) + " / " + key.name;
}

// Checks each key three ways: its default when the file is missing, its default for text that is
// no integer, and each stored sample. Finally every key in schema::IntegerKeys() must have a row.
TEST(SettingsSchemaTest, EveryIntegerKeyHasEachProgramsDefaultAndRangeRule) {
  const std::vector<IntegerRow> rows = IntegerRows();
  std::set<const schema::IntegerKey*> covered;
  TempDir dir;
  // This file is never written, so every key reads as missing.
  const IniFile empty(dir.Join("missing.ini"));
  for (const IntegerRow& row : rows) {
    SCOPED_TRACE(Describe(*row.key));
    covered.insert(row.key);
    for (const Program program : {Program::kRunner, Program::kControl}) {
      const std::optional<int32_t> expected =
          program == Program::kRunner ? row.runner_default : row.control_default;
      // A program without a default for the key must throw std::logic_error rather than return
      // anything.
      const SettingsReader reader(empty, program);
      if (expected) {
        EXPECT_EQ(reader.Read(*row.key), *expected)
            << "missing key, program " << static_cast<int>(program);
      } else {
        EXPECT_THROW(reader.Read(*row.key), std::logic_error) << "a key it never reads";
      }
    }
    // A value that is no integer reads as the default too.
    const IniFile garbage(dir.WriteFile("garbage.ini", std::string("[") + row.key->section +
                                                           "]\r\n" + row.key->name + "=12abc\r\n"));
    // Only the runner's reading of "12abc" is checked; the garbage file is rewritten for each row.
    if (row.runner_default) {
      EXPECT_EQ(SettingsReader(garbage, Program::kRunner).Read(*row.key), *row.runner_default);
    }
    for (const Sample& sample : row.samples) {
      // Each sample overwrites the same tarvo.ini with only this key, so no earlier sample's value
      // can be read.
      const IniFile ini(dir.WriteFile("tarvo.ini", std::string("[") + row.key->section + "]\r\n" +
                                                       row.key->name + "=" +
                                                       std::to_string(sample.stored) + "\r\n"));
      const auto check = [&](Program program, const std::optional<int32_t>& reads,
                             const Outcome& outcome) {
        // Skips a program that never reads the key; its outcome in the sample is left empty.
        if (!reads) return;
        const SettingsReader reader(ini, program);
        SCOPED_TRACE("stored " + std::to_string(sample.stored) + ", program " +
                     std::to_string(static_cast<int>(program)));
        if (outcome) {
          EXPECT_EQ(reader.Read(*row.key), *outcome);
        } else {
          EXPECT_THROW(reader.Read(*row.key), SettingsRangeError);
        }
      };
      check(Program::kRunner, row.runner_default, sample.runner);
      check(Program::kControl, row.control_default, sample.control);
    }
  }
  // A key added to the schema's list without a row here fails this loop.
  for (const schema::IntegerKey* key : schema::IntegerKeys()) {
    EXPECT_TRUE(covered.count(key)) << Describe(*key) << " has no row";
  }
}

// nullptr in a row means the program never reads the key and must get std::logic_error; an empty
// string is a real default.
TEST(SettingsSchemaTest, EveryStringKeyHasEachProgramsDefault) {
  struct Row {
    const schema::StringKey* key;
    const char* runner_default;  // nullptr: never read
    const char* control_default;
  };
  const Row rows[] = {
      {&schema::kFileEntry, "", "ERROR!"},    {&schema::kPath, "", "C:\\"},
      {&schema::kFileName, "TARVO", "TARVO"}, {&schema::kTarvoExe, nullptr, ""},
      {&schema::kTarvoCtr, "", nullptr},
  };
  TempDir dir;
  const IniFile empty(dir.Join("missing.ini"));
  std::set<const schema::StringKey*> covered;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key->section) + " / " + row.key->name);
    covered.insert(row.key);
    const std::pair<Program, const char*> programs[] = {{Program::kRunner, row.runner_default},
                                                        {Program::kControl, row.control_default}};
    for (const auto& [program, expected] : programs) {
      if (expected != nullptr) {
        // Every read uses the missing file, so the result must be the program's default.
        EXPECT_EQ(SettingsReader(empty, program).Read(*row.key), expected);
      } else {
        EXPECT_THROW(SettingsReader(empty, program).Read(*row.key), std::logic_error);
      }
    }
  }
  for (const schema::StringKey* key : schema::StringKeys()) {
    EXPECT_TRUE(covered.count(key)) << key->section << " / " << key->name << " has no row";
  }
}

// Option1=70000 lies outside the runner's 0 .. 65535, so the read throws; Japanese=0 and
// Japanese=1 pick the message's language.
TEST(SettingsSchemaTest, ARangeErrorNamesTheKeyAndTheValueInTheFilesLanguage) {
  TempDir dir;
  struct Case {
    const char* japanese;
    const char* words;  // phrases of that language
    const char* more;
  };
  // words must open the message; more carries the range 0 to 65535 of the runner's 16-bit field.
  const Case cases[] = {{"0", "範囲チェックエラー: ", "は 0 から 65535 の範囲外です"},
                        {"1", "Range check error: ", "lies outside 0 to 65535"}};
  for (const Case& c : cases) {
    const IniFile ini(dir.WriteFile(
        "tarvo.ini", std::string("[Option]\r\nJapanese=") + c.japanese + "\r\nOption1=70000\r\n"));
    try {
      SettingsReader(ini, Program::kRunner).Read(schema::kOption1);
      ADD_FAILURE() << "no range error";
    } catch (const SettingsRangeError& e) {
      const std::string text = e.what();
      // rfind with position 0 can match only at the start, so this checks that words is a prefix.
      EXPECT_EQ(text.rfind(c.words, 0), 0u) << text;
      EXPECT_NE(text.find(c.more), std::string::npos) << text;
      EXPECT_NE(text.find("[Option] Option1=70000"), std::string::npos) << text;
      EXPECT_NE(text.find(ini.path()), std::string::npos) << text;
    }
  }
}

// Values written through schema::Entry and schema::FileEntry must read back unchanged.
TEST(SettingsSchemaTest, EntriesWriteWhatTheReadersRead) {
  TempDir dir;
  IniFile ini(dir.Join("tarvo.ini"));
  ini.Write({schema::Entry(schema::kDelay, 12), schema::Entry(schema::kPath, "/backup"),
             schema::FileEntry(2, "/two")});
  const SettingsReader control(ini, Program::kControl);
  EXPECT_EQ(control.Read(schema::kDelay), 12);
  EXPECT_EQ(control.Read(schema::kPath), "/backup");
  // Checked by literal section and key, so FileEntry(2, ...) must produce FILES / Number_2.
  EXPECT_EQ(ini.ReadString("FILES", "Number_2", ""), "/two");
}

// A file with any known section counts, whatever surrounds it; text with none does not, and
// neither does a file that cannot be taken as text.
TEST(SettingsSchemaTest, AFileIsUnderstoodWhenItHoldsOneOfTheSections) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    bool understood;
  };
  // The same FILES text as a readable file, converted with the second argument false; the case
  // below expects it not understood.
  const std::string utf16_without_mark = Utf8ToUtf16("[FILES]\r\nNumber=1\r\n", false);
  // The two byte-order-mark cases expect a doubled mark to be skipped so [FILES] is still found.
  // The binary case gives its length, 16, because its bytes include NULs.
  const Case cases[] = {
      {"no file", std::nullopt, true},
      {"empty file", "", true},
      {"blank lines", "\r\n \r\n", true},
      {"one known section", "; note\r\n[option]\r\nDelay=3\r\n", true},
      {"two UTF-8 byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[FILES]\r\nNumber=1\r\n", true},
      {"two UTF-16 byte order marks",
       "\xFF\xFE" + Utf8ToUtf16("\xEF\xBB\xBF[FILES]\r\nNumber=1\r\n", false), true},
      {"UTF-16 without its byte order mark", utf16_without_mark, false},
      {"only sections of others", "[Other]\r\nNumber=1\r\n", false},
      {"no section at all", "Number=1\r\nPATH=/x\r\n", false},
      {"binary", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // With no content the file is never written, which gives the missing case.
    const std::string path = c.file ? dir.WriteFile("tarvo.ini", *c.file) : dir.Join("tarvo.ini");
    const IniFile ini(path);
    EXPECT_EQ(SettingsReader(ini, Program::kControl).Understood(), c.understood) << c.what;
  }
}

}  // namespace
}  // namespace tarvo
