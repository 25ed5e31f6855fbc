// Runs that leave a listed file without a fresh backup say so: a line per file in TARVO.LOG and
// one notice after the run record. Also what may never be taken for a file to copy: odd files,
// the runner's own names, other spellings of the backup folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "runner/ExeFm.h"
#include "runner/Lhacall.h"
#include "runner/testing/FakeUnlha.h"
#include "runner/testing/HeldOpen.h"
#include "runner/testing/OddFiles.h"
#include "runner/testing/RunnerFixture.h"

namespace tarvo::runner {
namespace {

using tarvo::testing::FolderListing;
using tarvo::testing::PathExists;
using tarvo::testing::ReadFile;
using testing::HeldOpen;
using testing::RunnerFixture;

class NotBackedUpTest : public RunnerFixture {
 public:
  using RunnerFixture::At;
  using RunnerFixture::Dir;
  using RunnerFixture::File;

  // A due run of `files` with the English interface and `extra` settings, run to its end.
  void Run(const std::vector<std::string>& files, std::vector<std::string> extra = {}) {
    extra.push_back("Japanese=1");
    WriteIni(DueSettings(backup_, files, extra));
    Start();
    RunToEnd();
    ASSERT_TRUE(Closed());
  }
  std::string LogPath() const { return ProgramFolder() + "TARVO.LOG"; }
  std::string Log() const { return ReadFile(LogPath()); }
  // The one notice of the run; fails the test unless exactly one box was shown.
  std::string Notice() const {
    const auto& boxes = backend().message_boxes();
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.size() != 1) return {};
    EXPECT_EQ(boxes[0].caption, "TARVO");
    EXPECT_EQ(boxes[0].kind, ui::MessageKind::kWarning);
    return boxes[0].text;
  }

  std::string backup_ = Dir("bak");
  std::unique_ptr<HeldOpen> hold_;  // a file another program keeps open
};

struct SkipCase {
  const char* name;
  // Makes the situation; returns the listed path that is not backed up.
  std::function<std::string(NotBackedUpTest&)> make;
  const char* reason;
};

// Each case lists a good file and one that cannot or must not be copied: the good one is backed
// up, the date is recorded, the other keeps its previous copy and is named with its reason.
TEST_F(NotBackedUpTest, EachReasonIsLoggedAndNamedInOneNotice) {
  const SkipCase cases[] = {
      {"missing", [](NotBackedUpTest& t) { return t.At("data/gone.txt"); },
       "the file does not exist"},
      {"folder", [](NotBackedUpTest& t) { return t.Dir("data/folder.txt"); },
       "it is a folder, not a file"},
      {"archive name", [](NotBackedUpTest& t) { return t.File("data/TARVO2.LZH", "mine"); },
       "its name is that of a backup archive, the settings file or the run log"},
      {"target is a folder",
       [](NotBackedUpTest& t) {
         t.Dir("bak/taken.txt");
         return t.File("data/taken.txt", "new");
       },
       "a folder of the same name is in the backup folder"},
      {"in use for the whole wait",
       [](NotBackedUpTest& t) {
         const std::string busy = t.File("data/busy.txt", "new");
         t.hold_ = std::make_unique<HeldOpen>(busy);
         EXPECT_TRUE(t.hold_->held());
         return busy;
       },
       "another program kept it in use"},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(std::filesystem::u8path(backup_));
    Dir("bak");
    std::remove(LogPath().c_str());
    const std::string good = File("data/good.txt", "good");
    const std::string odd = c.make(*this);
    Run({good, odd});
    hold_.reset();
    EXPECT_EQ(ReadFile(In(backup_, "good.txt")), "good");
    EXPECT_EQ(IniValue("DATE", "Day"), "2");
    EXPECT_EQ(Log(),
              "2024-05-02 09:05:30  every start, copy: 2 listed, 1 backed up, 1 not backed up\r\n"
              "2024-05-02 09:05:30    not backed up: " +
                  odd + " (" + c.reason + ")\r\n");
    EXPECT_EQ(Notice(), "1 file was not backed up.\n\n" + odd + " - " + c.reason +
                            "\n\nThe run log is " + LogPath());
  }
}

// The settings file and the run log lie in the program folder, so only a backup into that
// folder could overwrite them: there files of their names are refused, elsewhere they are
// backed up like any other.
TEST_F(NotBackedUpTest, SettingsAndLogNamesAreRefusedOnlyInTheProgramFolder) {
  const std::string ini_named = File("data/Tarvo.ini", "listed ini");
  const std::string log_named = File("data/TARVO.LOG", "listed log");
  Run({ini_named, log_named});
  EXPECT_EQ(ReadFile(In(backup_, "Tarvo.ini")), "listed ini");
  EXPECT_EQ(ReadFile(In(backup_, "TARVO.LOG")), "listed log");
  EXPECT_TRUE(backend().message_boxes().empty());

  // The program folder as the backup folder, spelt another way: judged by identity.
  std::remove(LogPath().c_str());
  WriteIni(DueSettings(In(program_.path(), "."), {ini_named, log_named}, {"Japanese=1"}));
  Start();
  RunToEnd();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(IniValue("DATE", "Day"), "2") << "the settings file was overwritten";
  const std::string reason =
      "its name is that of a backup archive, the settings file or the run log";
  EXPECT_NE(Log().find("not backed up: " + ini_named + " (" + reason + ")"), std::string::npos)
      << Log();
  EXPECT_NE(Log().find("not backed up: " + log_named + " (" + reason + ")"), std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("listed log"), std::string::npos);
  EXPECT_EQ(ReadFile(IniPath()).find("listed ini"), std::string::npos);
}

// FIFOs and devices are never opened: the run neither hangs nor fills the backup folder.
TEST_F(NotBackedUpTest, OddFilesAreRefusedWithoutWaiting) {
  const std::vector<std::string> odd = testing::NonRegularFiles(Dir("odd"));
  ASSERT_FALSE(odd.empty());
  std::vector<std::string> files = odd;
  files.push_back(File("data/good.txt", "good"));
  Run(files);
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"good.txt"});
  EXPECT_LT(backend().now_ms(), 3000);
  const std::string notice = Notice();
  for (const std::string& path : odd) {
    EXPECT_NE(notice.find(path + " - it is not a regular file"), std::string::npos) << notice;
    EXPECT_NE(Log().find("not backed up: " + path + " (it is not a regular file"),
              std::string::npos);
  }
}

TEST_F(NotBackedUpTest, ALinkToARegularFileIsBackedUp) {
  const std::string real = File("data/real.txt", "real");
  const std::string link = At("data/link.txt");
  if (!testing::MakeSymbolicLink(real, link)) GTEST_SKIP() << "no symbolic links here";
  Run({link});
  EXPECT_EQ(ReadFile(In(backup_, "link.txt")), "real");
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_NE(Log().find("1 listed, 1 backed up, 0 not backed up"), std::string::npos);
}

TEST_F(NotBackedUpTest, ACopyRefusedByTheBackupFolderKeepsTheOldCopyAndSaysWhy) {
  const std::string source = File("data/a.txt", "new");
  File("bak/a.txt", "old");
  if (!tarvo::testing::SetFolderWritable(backup_, false)) GTEST_SKIP() << "cannot deny writes";
  Run({source});
  tarvo::testing::SetFolderWritable(backup_, true);
  EXPECT_EQ(ReadFile(In(backup_, "a.txt")), "old");
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"a.txt"});
  const std::string notice = Notice();
  EXPECT_NE(notice.find(source + " - the copy failed: "), std::string::npos) << notice;
  // The system's reason follows.
  EXPECT_GT(notice.find("\n\nThe run log"), notice.find("the copy failed: ") + 18) << notice;
}

TEST_F(NotBackedUpTest, AnotherListedFileUnderTheCopysNameIsNeverOverwritten) {
  const std::string inside = File("bak/x.txt", "inside");
  const std::string outside = File("data/x.txt", "outside");
  Run({inside, outside});
  EXPECT_EQ(ReadFile(inside), "inside");
  EXPECT_NE(Notice().find(outside + " - another listed file lies in the backup folder"),
            std::string::npos);
}

TEST_F(NotBackedUpTest, NoticeFollowsTheJapaneseSetting) {
  const std::string gone = At("data/gone.txt");
  WriteIni(DueSettings(backup_, {gone}, {"Japanese=0"}));
  Start();
  RunToEnd();
  EXPECT_EQ(Notice(), "1 個のﾌｧｲﾙをﾊﾞｯｸｱｯﾌﾟできませんでした。\n\n" + gone +
                          " - ﾌｧｲﾙがありません\n\n詳しくは記録ﾌｧｲﾙをご覧ください: " + LogPath());
}

// The notice comes after the run record, while the window still waits for it: ticks inside its
// modal loop close nothing.
TEST_F(NotBackedUpTest, NoticeComesAfterTheRecordAndTheWindowWaitsForIt) {
  WriteIni(DueSettings(backup_, {At("data/gone.txt")}, {"Japanese=1"}));
  Start();
  std::string day_at_notice;
  backend().on_message_box = [&](const ui::HeadlessBackend::MessageBoxRecord&) {
    day_at_notice = IniValue("DATE", "Day");
    backend().AdvanceTime(3000);
    EXPECT_FALSE(Closed());
  };
  RunToEnd();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(day_at_notice, "2");
  EXPECT_EQ(CountInWindowLog("hide MainF"), 1);
}

TEST_F(NotBackedUpTest, AllBackedUpMeansALogLineAndNoNotice) {
  Run({File("data/a.txt", "a")});
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_EQ(Log(),
            "2024-05-02 09:05:30  every start, copy: 1 listed, 1 backed up, 0 not backed up\r\n");
}

TEST_F(NotBackedUpTest, TheLogKeepsOnlyTheNewestRunsWithinItsBound) {
  std::string old;
  for (int i = 0; old.size() < 70 * 1024; ++i) old += "old run " + std::to_string(i) + "\r\n";
  program_.WriteFile("TARVO.LOG", old);
  Run({File("data/a.txt", "a")});
  const std::string log = Log();
  EXPECT_LE(log.size(), kRunLogLimit);
  EXPECT_GT(log.size(), kRunLogLimit - 100);
  EXPECT_EQ(log.rfind("old run ", 0), 0u);  // starts at a whole line
  EXPECT_NE(log.find("1 listed, 1 backed up, 0 not backed up\r\n"), std::string::npos);
  EXPECT_EQ(log.find("old run 0\r\n"), std::string::npos);
}

// An unplugged drive: a notice of its own, a log line, and no recorded date, so the next log-on
// tries again. A run that was not due says nothing.
TEST_F(NotBackedUpTest, MissingBackupFolderOnADueRun) {
  const std::string gone = At("usb/bak");
  WriteIni(DueSettings(gone, {File("data/a.txt", "a")}, {"Japanese=1"}));
  Start();
  RunToEnd();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Notice(), MissingFolderNoticeText(gone, false, LogPath()));
  EXPECT_EQ(Log(), MissingFolderLogLine({today_, 9, 5, 30}, 1, gone));
  EXPECT_EQ(IniValue("DATE", "Day"), "<missing>");
  EXPECT_LT(backend().now_ms(), 3000);

  std::remove(LogPath().c_str());
  WriteIni(DueSettings(gone, {File("data/a.txt", "a")}, {"Option1=0"}));
  Start();
  RunToEnd();
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_FALSE(PathExists(LogPath()));
}

TEST_F(NotBackedUpTest, LeftoversOfInterruptedCopiesAreSweptAtTheNextRun) {
  File("bak/~copy-0123456789ab", "half a copy");
  File("bak/~copy-fresh", "being written right now");
  File("bak/~copyright.txt", "not ours");
  const auto two_hours_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  for (const char* name : {"bak/~copy-0123456789ab", "bak/~copyright.txt"}) {
    std::filesystem::last_write_time(std::filesystem::u8path(At(name)), two_hours_ago);
  }
  Run({File("data/a.txt", "a")});
  EXPECT_EQ(FolderListing(backup_),
            (std::vector<std::string>{"a.txt", "~copy-fresh", "~copyright.txt"}));
}

// Spellings of a path never decide what is the same file: the file system does.
TEST_F(NotBackedUpTest, PathSpellingsOfTheBackupFolder) {
  ASSERT_TRUE(BindUnlha(TARVO_FAKE_UNLHA));
  auto setup =
      reinterpret_cast<testing::FakeUnlhaSetupFn>(UnlhaModule->Find(testing::kFakeUnlhaSetupName));
  ASSERT_NE(setup, nullptr);
  setup(At("unlha.log").c_str(), "", "");
  Dir("src");
  const std::string sep(1, platform::kPathSeparator);
  // Through "..": the file in the backup folder is its own copy, archived and kept.
  const std::string precious = File("bak/precious.txt", "precious");
  const std::string dotted = At("src") + sep + ".." + sep + "bak" + sep + "precious.txt";
  std::vector<std::string> files = {dotted};
  // Through a link to the backup folder, where links exist.
  const std::string kept = File("bak/kept.txt", "kept");
  if (testing::MakeSymbolicLink(backup_, At("link-to-bak"))) {
    files.push_back(At("link-to-bak") + sep + "kept.txt");
  }
  Run(files, {"LZH=2"});
  FreeUnlha();
  EXPECT_EQ(ReadFile(precious), "precious");
  EXPECT_EQ(ReadFile(kept), "kept");
  EXPECT_NE(ReadFile(In(backup_, "TARVO1.LZH")).find("precious.txt=precious"), std::string::npos);
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(NotBackedUpTest, AFolderDifferingOnlyInLetterCaseIsAnotherFolderWhereTheSystemSaysSo) {
  const std::string other = File("BAK/x.txt", "from the other folder");
  if (ReadFile(In(backup_, "x.txt")) == "from the other folder") {
    GTEST_SKIP() << "this file system ignores letter case: BAK is bak";
  }
  Run({other});
  EXPECT_EQ(ReadFile(In(backup_, "x.txt")), "from the other folder");
  EXPECT_EQ(ReadFile(other), "from the other folder");
  EXPECT_TRUE(MessageTexts().empty());
}

}  // namespace
}  // namespace tarvo::runner
