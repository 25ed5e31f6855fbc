// Start-up, the due decision as the window makes it, the countdown and the run record.
#include "runner/ExeFm.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "runner/RangeCheck.h"
#include "runner/testing/RunnerFixture.h"

namespace tarvo::runner {
namespace {

using tarvo::testing::PathExists;
using tarvo::testing::ReadFile;
using testing::RunnerFixture;

class StartUp : public RunnerFixture {};

TEST_F(StartUp, ALockThatCannotBeTakenIsReportedInTheChosenLanguage) {
  const std::string reason = "/tmp/tarvo-1000 belongs to another user";
  const std::string japanese = InstanceLockFailureText(ProgramFolder(), reason);
  EXPECT_NE(japanese.find("バックアップを行いません"), std::string::npos) << japanese;
  EXPECT_NE(japanese.find(reason), std::string::npos);
  WriteIni({"[Option]", "Japanese=1"});
  const std::string english = InstanceLockFailureText(ProgramFolder(), reason);
  EXPECT_NE(english.find("makes no backup now"), std::string::npos) << english;
  EXPECT_NE(english.find(reason), std::string::npos);
}

TEST_F(StartUp, WithoutSettingsTheIdleBoxClosesAtTheFirstTickWritingNothing) {
  TMainF& f = Start();
  EXPECT_FALSE(f.BackupDue);
  EXPECT_EQ(f.Schedule, 0);
  EXPECT_EQ(f.LzhNext, 1);
  EXPECT_EQ(f.KeepAttr, 1);
  EXPECT_EQ(f.ArchiveBase, "TARVO");
  EXPECT_EQ(f.ExeVersion, "0.1.2");
  EXPECT_EQ(f.LastYear, 1968);
  EXPECT_EQ(f.LastMonth, 9);
  EXPECT_EQ(f.LastDay, 30);
  EXPECT_EQ(f.TodayYear, 2024);
  EXPECT_EQ(f.TodayMonth, 5);
  EXPECT_EQ(f.TodayDay, 2);
  EXPECT_TRUE(f.Image2.visible());
  EXPECT_FALSE(f.Image1.visible());
  EXPECT_EQ(f.color(), ui::kWhite);
  EXPECT_EQ(f.Info.font().color, ui::kBlack);
  EXPECT_EQ(f.client_size(), (ui::Size{120, 40}));
  EXPECT_EQ(f.Image2.picture().width(), 120);
  EXPECT_EQ(f.Image2.picture().height(), 40);
  EXPECT_EQ(backend().window_log().front(), "back MainF");

  Tick();
  EXPECT_TRUE(Closed());
  EXPECT_FALSE(PathExists(IniPath()));
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(StartUp, DueLookIsTheWideBlackBarCentredAgain) {
  WriteIni(DueSettings(work_.path(), {}));
  TMainF& f = Start();
  EXPECT_TRUE(f.BackupDue);
  EXPECT_TRUE(f.Image1.visible());
  EXPECT_FALSE(f.Image2.visible());
  EXPECT_EQ(f.color(), ui::kBlack);
  EXPECT_EQ(f.Info.font().color, ui::kWhite);
  EXPECT_EQ(f.client_size(), (ui::Size{500, 40}));
  EXPECT_EQ(f.left(), 150);
  EXPECT_EQ(f.top(), 280);
  EXPECT_EQ(f.Image1.picture().Pixel(0, 0), 0xFF000000u);  // black ground of the busy picture
  EXPECT_EQ(f.Image2.picture().Pixel(0, 0), 0xFFFFFFFFu);  // white ground of the idle picture
  EXPECT_EQ(f.Info.font().name, ui::kDesignFontName);
}

TEST_F(StartUp, StoredPositionAndEnglishFont) {
  WriteIni(DueSettings(
      work_.path(), {},
      {"ShowInfo=0", "Japanese=1", "Form/Location=2", "Form/Top=100", "Form/Left=200"}));
  TMainF& f = Start();
  EXPECT_EQ(f.left(), 200);
  EXPECT_EQ(f.top(), 100);
  // Due without the status display: the narrow black box.
  EXPECT_EQ(f.client_size(), (ui::Size{120, 40}));
  EXPECT_EQ(f.color(), ui::kBlack);
  EXPECT_EQ(f.Info.font().name, "Arial");
}

TEST_F(StartUp, CornerPlacementIgnoresStoredPosition) {
  WriteIni({"[Form]", "Location=1", "Top=100", "Left=200"});
  TMainF& f = Start();
  EXPECT_EQ(f.left(), 0);
  EXPECT_EQ(f.top(), 0);
}

TEST_F(StartUp, MissingBackupFolderIsNotDueButKeepsTheDueLook) {
  WriteIni(DueSettings(work_.Join("gone"), {}));
  TMainF& f = Start();
  EXPECT_FALSE(f.BackupDue);
  EXPECT_TRUE(f.Image1.visible());
  Tick();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(IniValue("DATE", "Year"), "<missing>");
}

TEST_F(StartUp, DailyScheduleAlreadyRunTodayIsNotDue) {
  WriteIni(
      DueSettings(work_.path(), {}, {"Option1=2", "DATE/Year=2024", "DATE/Month=5", "DATE/Day=2"}));
  EXPECT_FALSE(Start().BackupDue);
}

// Each 16-bit key out of range stops the creation with a range error; the keys after it stay
// unread and the run ends idle, writing nothing.
struct RangeCase {
  const char* section;
  const char* key;
  const char* value;
};

class OutOfRange : public RunnerFixture, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(OutOfRange, StopsStartUpWithAnErrorBoxAndWritesNothing) {
  const RangeCase& c = GetParam();
  // Every key is otherwise valid and the run would be due; ShowInfo is read before all of
  // the checked keys and FileName after all of them.
  std::vector<RangeCase> keys = {
      {"Option", "Option1", "1"}, {"Option", "ShowInfo", "1"},  {"Option", "LZH", "0"},
      {"Option", "LZHf", "1"},    {"Option", "Attribute", "1"}, {"DATE", "Year", "2000"},
      {"DATE", "Month", "1"},     {"DATE", "Day", "1"},         {"BACKUP", "FileName", "AFTER"}};
  for (RangeCase& k : keys) {
    if (std::string(k.key) == c.key) k.value = c.value;
  }
  std::vector<std::string> lines;
  for (const char* section : {"Option", "DATE", "BACKUP"}) {
    lines.push_back(std::string("[") + section + "]");
    for (const RangeCase& k : keys) {
      if (std::string(k.section) == section) lines.push_back(std::string(k.key) + "=" + k.value);
    }
  }
  lines.push_back("PATH=" + work_.path());
  WriteIni(lines);
  const std::string before = ReadFile(IniPath());
  TMainF& f = Start();
  ASSERT_EQ(backend().message_boxes().size(), 1u);
  // The message names the key and the value it found (in the file's language, Japanese here).
  const std::string& text = backend().message_boxes()[0].text;
  EXPECT_NE(text.find(std::string("[") + c.section + "] " + c.key + "=" + c.value),
            std::string::npos)
      << text;
  EXPECT_EQ(text.rfind("範囲チェックエラー", 0), 0u) << text;
  EXPECT_EQ(backend().message_boxes()[0].caption, "TARVO");
  EXPECT_EQ(backend().message_boxes()[0].kind, ui::MessageKind::kError);
  EXPECT_FALSE(f.BackupDue);
  EXPECT_EQ(f.ShowInfoFlag, 1);
  EXPECT_EQ(f.ArchiveBase, "");  // never reached
  Tick();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(ReadFile(IniPath()), before);
}

INSTANTIATE_TEST_SUITE_P(
    SixteenBitKeys, OutOfRange,
    ::testing::Values(RangeCase{"Option", "Option1", "70000"}, RangeCase{"Option", "Option1", "-1"},
                      RangeCase{"DATE", "Year", "65536"}, RangeCase{"DATE", "Month", "-5"},
                      RangeCase{"DATE", "Day", "100000"}, RangeCase{"Option", "LZH", "70000"},
                      RangeCase{"Option", "LZHf", "-1"},
                      RangeCase{"Option", "Attribute", "65536"}));

TEST_F(StartUp, WordsAtTheTopOfTheirRangeAreAccepted) {
  WriteIni({"[Option]", "LZH=65535", "LZHf=65535", "Attribute=0", "Option1=65535"});
  TMainF& f = Start();
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_EQ(f.LzhCount, 65535);
  EXPECT_EQ(f.LzhNext, 65535);
  EXPECT_EQ(f.Schedule, 65535);
  EXPECT_FALSE(f.BackupDue);
}

// What a run ends with, for scripts, and the switch that backs up whatever the schedule.
class ExitCodes : public RunnerFixture {};

TEST_F(ExitCodes, EachOutcomeHasItsCode) {
  struct Case {
    const char* name;
    std::vector<std::string> overrides;
    bool missing_file;
    bool back_up_now;
    int code;
  } cases[] = {
      {"every file backed up", {}, false, false, kExitBackedUp},
      {"one listed file missing", {}, true, false, kExitNotAllBackedUp},
      {"nothing due",
       {"Option1=2", "DATE/Year=2024", "DATE/Month=5", "DATE/Day=2"},
       false,
       false,
       kExitNothingDue},
      {"schedule 0 and no switch", {"Option1=0"}, false, false, kExitNothingDue},
      {"nothing due, but asked to back up now",
       {"Option1=2", "DATE/Year=2024", "DATE/Month=5", "DATE/Day=2"},
       false,
       true,
       kExitBackedUp},
      {"schedule 0, asked to back up now", {"Option1=0"}, false, true, kExitBackedUp},
      {"backup folder missing", {"BACKUP/PATH=" + At("gone")}, false, false, kExitError},
      {"range error", {"Option1=70000"}, false, false, kExitError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string backup = Dir(std::string("bak-") + std::to_string(&c - cases));
    std::vector<std::string> files = {File("data/a.txt", "a")};
    if (c.missing_file) files.push_back(At("data/gone.txt"));
    WriteIni(DueSettings(backup, files, c.overrides));
    back_up_now_ = c.back_up_now;
    TMainF& f = Start();
    RunToEnd();
    ASSERT_TRUE(Closed());
    EXPECT_EQ(f.ExitCode(), c.code);
    const bool backed_up = c.code == kExitBackedUp || c.code == kExitNotAllBackedUp;
    EXPECT_EQ(tarvo::testing::PathExists(In(backup, "a.txt")), backed_up);
    if (c.back_up_now) {
      EXPECT_NE(ReadFile(ProgramFolder() + "TARVO.LOG").find("backed up on request (--now)"),
                std::string::npos);
    }
  }
}

// A clock that once ran ahead left a last date far in the future: weekly runs are due again,
// and the log says why.
TEST_F(ExitCodes, AWeeklyLastDateYearsAheadIsDueAndLogged) {
  const std::string backup = Dir("bak");
  WriteIni(DueSettings(backup, {File("data/a.txt", "a")},
                       {"Option1=3", "DATE/Year=2031", "DATE/Month=5", "DATE/Day=2"}));
  TMainF& f = Start();
  EXPECT_TRUE(f.BackupDue);
  RunToEnd();
  EXPECT_EQ(f.ExitCode(), kExitBackedUp);
  EXPECT_NE(ReadFile(ProgramFolder() + "TARVO.LOG")
                .find("the recorded date of the last run, 2031-05-02, lay in the future"),
            std::string::npos);
  EXPECT_EQ(IniValue("DATE", "Year"), "2024");
}

// With no PATH key the notice says that no backup folder is set, in the user's language.
TEST_F(ExitCodes, NoBackupFolderSetIsSaidSo) {
  for (const bool english : {false, true}) {
    std::vector<std::string> lines = {"[Option]", "Option1=1"};
    if (english) lines.push_back("Japanese=1");
    WriteIni(lines);
    TMainF& f = Start();
    RunToEnd();
    EXPECT_EQ(f.ExitCode(), kExitError);
    ASSERT_FALSE(MessageTexts().empty());
    EXPECT_NE(MessageTexts().back().find(english ? "No backup folder is set"
                                                 : "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞが設定されていません"),
              std::string::npos)
        << MessageTexts().back();
    EXPECT_EQ(MessageTexts().back().find("\"\""), std::string::npos);
  }
  EXPECT_NE(ReadFile(ProgramFolder() + "TARVO.LOG").find("no backup folder is set"),
            std::string::npos);
}

class Countdown : public RunnerFixture {};

TEST_F(Countdown, ThreeSecondsThenTheBackupAtTheFourthTick) {
  const std::string source = File("data/a.txt", "alpha");
  const std::string backup = Dir("bak");
  WriteIni(DueSettings(backup, {source}, {"Delay=3"}));
  Start();
  Tick(3);
  EXPECT_EQ(StatusTexts(),
            (std::vector<std::string>{"Please wait ...       3 sec", "Please wait ...       2 sec",
                                      "Please wait ...       1 sec"}));
  EXPECT_FALSE(PathExists(backup + platform::kPathSeparator + "a.txt"));
  EXPECT_FALSE(Closed());
  Tick();
  EXPECT_EQ(ReadFile(backup + platform::kPathSeparator + "a.txt"), "alpha");
  EXPECT_EQ(StatusTexts().back(), "[copy] 1/1 - a.txt");
  EXPECT_TRUE(Closed());
  EXPECT_EQ(backend().now_ms(), 4000);
}

TEST_F(Countdown, NoDelayStartsAtTheFirstTickWithoutAWaitText) {
  const std::string source = File("data/a.txt", "alpha");
  WriteIni(DueSettings(work_.path(), {source}));
  Start();
  Tick();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"[copy] 1/1 - a.txt"}));
  // Brought to the front for the run, then shown, brought to the front and closed.
  EXPECT_EQ(CountInWindowLog("front MainF"), 2);
  EXPECT_EQ(CountInWindowLog("hide MainF"), 1);
}

TEST_F(StartUp, ASettingsFileHoldingNoSettingsIsReportedAndLeftAlone) {
  // Settings that would make the run due, saved as UTF-16 without its byte order mark: every
  // key reads as missing. The runner says so instead of passing for "nothing due".
  std::string utf16;
  for (const std::string& line : DueSettings(work_.path(), {})) {
    for (const char ch : line + "\r\n") utf16 += std::string{ch, '\0'};
  }
  program_.WriteFile("tarvo.ini", utf16);
  TMainF& f = Start();
  EXPECT_FALSE(f.BackupDue);
  Tick();
  EXPECT_TRUE(Closed());
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find(IniPath()), std::string::npos) << MessageTexts()[0];
  EXPECT_NE(MessageTexts()[0].find("バックアップは行わず"), std::string::npos) << MessageTexts()[0];
  EXPECT_NE(ReadFile(ProgramFolder() + "TARVO.LOG").find("holds none of the settings"),
            std::string::npos);
  EXPECT_EQ(ReadFile(IniPath()), utf16);
}

// The same notice when its log line cannot be written (a folder holds the log's name): it says
// that the log was not written, as the runner's other notices do, rather than nothing.
TEST_F(StartUp, ASettingsFileHoldingNoSettingsSaysWhenTheLogCouldNotBeWritten) {
  std::string utf16;
  for (const std::string& line : DueSettings(work_.path(), {})) {
    for (const char ch : line + "\r\n") utf16 += std::string{ch, '\0'};
  }
  program_.WriteFile("tarvo.ini", utf16);
  ASSERT_TRUE(platform::CreateFolders(ProgramFolder() + "TARVO.LOG"));
  Start();
  Tick();
  EXPECT_TRUE(Closed());
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find("バックアップは行わず"), std::string::npos) << MessageTexts()[0];
  EXPECT_NE(MessageTexts()[0].find(LogNotWrittenText(true)), std::string::npos)
      << MessageTexts()[0];
  EXPECT_TRUE(platform::FolderExists(ProgramFolder() + "TARVO.LOG"));
}

// Each notice of the runner ends the run with the bar out of sight: it is hidden before the box
// shows (the bar sits in the middle of the screen, where the box goes, and a sliver of it showed
// around the box) and is not brought up again after it, only closed.
class Notices : public RunnerFixture {};

struct NoticeCase {
  const char* name;
  // Writes the settings of a run that ends in a notice.
  std::function<void()> settings;
};

TEST_F(Notices, TheBarIsHiddenWhileANoticeShowsAndStaysHiddenUntilTheEnd) {
  const std::vector<NoticeCase> cases = {
      {"files not backed up", [this] { WriteIni(DueSettings(Dir("bak"), {At("data/gone.txt")})); }},
      {"backup folder missing",
       [this] { WriteIni(DueSettings(At("usb/bak"), {File("data/a.txt", "a")})); }},
      {"settings not understood",
       [this] {
         WriteIni({"[Other]", "Key=1"});
       }},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.settings();
    TMainF& f = Start();
    std::vector<bool> bar_up_at_box;
    size_t log_at_box = 0;
    backend().on_message_box = [&](const ui::HeadlessBackend::MessageBoxRecord&) {
      bar_up_at_box.push_back(f.visible());
      log_at_box = backend().window_log().size();
      backend().AdvanceTime(2000);  // ticks inside the box's loop bring nothing up
    };
    RunToEnd();
    ASSERT_TRUE(Closed());
    EXPECT_EQ(bar_up_at_box, std::vector<bool>{false});
    const std::vector<std::string>& log = backend().window_log();
    ASSERT_GE(log_at_box, 1u);
    EXPECT_EQ(log[log_at_box - 1], "hide MainF");
    for (size_t i = log_at_box; i < log.size(); ++i) {
      EXPECT_NE(log[i], "show MainF") << "entry " << i;
      EXPECT_NE(log[i], "front MainF") << "entry " << i;
    }
    EXPECT_FALSE(f.visible());
  }
}

class RunRecord : public RunnerFixture {};

TEST_F(RunRecord, CopyRunWritesDateNumberPositionAndVersions) {
  const std::string a = File("data/a.txt", "a");
  const std::string c = File("data/c.txt", "c");
  WriteIni(DueSettings(Dir("bak"), {a, At("data/deleted.txt"), c}, {"Version/TARVO_CTR=9.9"}));
  TMainF& f = Start();
  // The day changes while the runner waits: the run records the day it started.
  today_ = {2024, 5, 3};
  Tick();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(IniValue("DATE", "Year"), "2024");
  EXPECT_EQ(IniValue("DATE", "Month"), "5");
  EXPECT_EQ(IniValue("DATE", "Day"), "2");
  EXPECT_EQ(IniValue("Option", "LZHf"), "1");
  EXPECT_EQ(IniValue("Form", "Top"), "280");
  EXPECT_EQ(IniValue("Form", "Left"), "150");
  EXPECT_EQ(IniValue("Version", "TARVO_EXE"), "0.1.2");
  EXPECT_EQ(IniValue("Version", "TARVO_CTR"), "9.9");
  EXPECT_EQ(IniValue("FILES", "Number"), "3");
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"[copy] 1/2 - a.txt", "[copy] 2/2 - c.txt"}));
  (void)f;
}

TEST_F(RunRecord, EmptyControlVersionIsWrittenBackEmpty) {
  WriteIni(DueSettings(work_.path(), {}));
  Start();
  Tick();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(IniValue("Version", "TARVO_CTR"), "");
  EXPECT_EQ(IniValue("Option", "LZHf"), "1");
}

// A record that cannot be written still leaves the log and the notice, which says what the lost
// record means and what to do; the run ends as an error.
TEST_F(RunRecord, AFailedWriteIsToldInTheNoticeAndTheLog) {
  const std::string a = File("data/a.txt", "a");
  WriteIni(DueSettings(Dir("bak"), {a}, {"Japanese=1"}));
  TMainF& f = Start();
  // The settings file turns read-only after start-up: the first key of the record fails.
  ASSERT_TRUE(platform::SetAttributes(IniPath(), platform::kAttrReadOnly));
  Tick();
  EXPECT_TRUE(platform::SetAttributes(IniPath(), 0));
  ASSERT_EQ(MessageTexts().size(), 1u);
  const std::string notice = MessageTexts()[0];
  for (const char* says :
       {"The settings could not be saved", "tarvo.ini", "same archive generation again",
        "schedule cannot move on", "writable, or move TARVO"}) {
    EXPECT_NE(notice.find(says), std::string::npos) << says << " in " << notice;
  }
  EXPECT_NE(notice.find(ProgramFolder() + "TARVO.LOG"), std::string::npos) << notice;
  EXPECT_EQ(backend().message_boxes()[0].caption, "TARVO");
  EXPECT_FALSE(f.BackupDue);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(f.ExitCode(), kExitError);
  EXPECT_EQ(IniValue("DATE", "Year"), "<missing>");
  EXPECT_EQ(ReadFile(In(Dir("bak"), "a.txt")), "a");
  const std::string log = ReadFile(ProgramFolder() + "TARVO.LOG");
  EXPECT_NE(log.find("1 listed, 1 backed up"), std::string::npos) << log;
  EXPECT_NE(log.find("the run record was not saved: "), std::string::npos) << log;
}

// A program folder the user cannot write (made so for real: permissions, or the immutable flag
// for root): the log goes to the user's state folder and the notice says where. Where the
// folder cannot be sealed (root under wine), the settings file is made read-only and a folder
// takes the log's name instead.
TEST_F(RunRecord, AProgramFolderThatCannotBeWrittenLogsToTheStateFolder) {
  const std::string a = File("data/a.txt", "a");
  WriteIni(DueSettings(Dir("bak"), {a}));
  if (!tarvo::testing::SetFolderWritable(program_.path(), false)) {
    ASSERT_TRUE(platform::SetAttributes(IniPath(), platform::kAttrReadOnly));
    ASSERT_TRUE(platform::CreateFolders(ProgramFolder() + "TARVO.LOG"));
  }
  TMainF& f = Start();
  RunToEnd();
  tarvo::testing::SetFolderWritable(program_.path(), true);
  EXPECT_TRUE(platform::SetAttributes(IniPath(), 0));
  ASSERT_TRUE(Closed());
  const std::string fallback = In(StateFolder(), "TARVO.LOG");
  const std::string log = ReadFile(fallback);
  EXPECT_NE(log.find("1 listed, 1 backed up"), std::string::npos) << log;
  EXPECT_NE(log.find("the run record was not saved"), std::string::npos) << log;
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find(fallback), std::string::npos) << MessageTexts()[0];
  EXPECT_NE(MessageTexts()[0].find("設定ﾌｧｲﾙに書き込めなかった"), std::string::npos);
  EXPECT_EQ(f.ExitCode(), kExitError);
  EXPECT_EQ(IniValue("DATE", "Year"), "<missing>");
}

}  // namespace
}  // namespace tarvo::runner
