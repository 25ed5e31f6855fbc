// The archive backup through a stand-in archiver bound by the real binding path: the exact
// command lines, the numbering, self-extracting archives, and what failures leave behind.
#include <gtest/gtest.h>

#include "runner/ExeFm.h"
#include "runner/Lhacall.h"
#include "runner/testing/FakeUnlha.h"
#include "runner/testing/HeldOpen.h"
#include "runner/testing/RunnerFixture.h"

namespace tarvo::runner {
namespace {

using tarvo::testing::FolderListing;
using tarvo::testing::PathExists;
using tarvo::testing::ReadFile;
using testing::HeldOpen;
using testing::RunnerFixture;

class ArchiveTest : public RunnerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BindUnlha(TARVO_FAKE_UNLHA));
    Configure("", "");
  }
  void TearDown() override { FreeUnlha(); }

  // Commands whose line contains `fail_when` fail; "s" writes its archive into `sfx_folder`
  // (beside the archive when empty).
  void Configure(const std::string& fail_when, const std::string& sfx_folder) {
    auto setup = reinterpret_cast<testing::FakeUnlhaSetupFn>(
        UnlhaModule->Find(testing::kFakeUnlhaSetupName));
    ASSERT_NE(setup, nullptr);
    setup(log_.c_str(), fail_when.c_str(), sfx_folder.c_str());
  }
  // Every command line the library received, in order.
  std::vector<std::string> AllCommands() const {
    std::vector<std::string> lines;
    const std::string text = ReadFile(log_);
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
  // The adds and conversions: the generation's one test after the adds has tests of its own.
  std::vector<std::string> Commands() const {
    std::vector<std::string> lines;
    for (std::string& line : AllCommands()) {
      if (line.rfind("t ", 0) != 0) lines.push_back(std::move(line));
    }
    return lines;
  }
  // A due archive run of `files` with `extra` settings lines, run to its end.
  void Run(const std::vector<std::string>& files, const std::vector<std::string>& extra) {
    WriteIni(DueSettings(backup_, files, extra));
    Start();
    RunToEnd();
    ASSERT_TRUE(Closed());
  }
  std::string Q(const std::string& name) const { return "\"" + In(backup_, name) + "\""; }

  // How the stand-in answers `t`.
  void ConfigureTest(bool refuse, const std::string& damaged) {
    auto setup = reinterpret_cast<testing::FakeUnlhaTestSetupFn>(
        UnlhaModule->Find(testing::kFakeUnlhaTestSetupName));
    ASSERT_NE(setup, nullptr);
    setup(refuse ? 1 : 0, damaged.c_str());
  }
  std::string RunLog() const { return ReadFile(ProgramFolder() + "TARVO.LOG"); }

  std::string log_ = At("unlha.log");
  std::string backup_ = Dir("bak");
};

struct KindCase {
  int kind;
  std::vector<std::string> expected_lines;  // with B standing for the backup folder
  std::vector<std::string> left_in_backup;
};

class CommandLines : public ArchiveTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(CommandLines, ExactLinesForEachSelfExtractingKind) {
  const KindCase& c = GetParam();
  const std::string a = File("data/a.txt", "A");
  const std::string b = File("data/b.txt", "B");
  Run({a, b}, {"LZH=5", "LZHf=3", "SFX=" + std::to_string(c.kind)});
  std::vector<std::string> expected;
  for (std::string line : c.expected_lines) {
    for (size_t at; (at = line.find("B/")) != std::string::npos;) {
      line.replace(at, 2, backup_ + platform::kPathSeparator);
    }
    expected.push_back(line);
  }
  EXPECT_EQ(AllCommands(), expected);
  EXPECT_EQ(FolderListing(backup_), c.left_in_backup);
  EXPECT_EQ(IniValue("Option", "LZHf"), "4");
  EXPECT_EQ(StatusTexts(),
            (std::vector<std::string>{"[copy] 1/2 - a.txt", "[copy] 2/2 - b.txt",
                                      "[archive] 1/2 - a.txt", "[archive] 2/2 - b.txt"}));
  // A kind the archiver does not know makes no archive, and the notice says so.
  EXPECT_EQ(MessageTexts().size(), c.kind <= 2 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    SfxKind, CommandLines,
    ::testing::Values(
        KindCase{0,
                 {"a -n -a1 \"B/TARVO3.LZH\" \"B/a.txt\" ",
                  "a -n -a1 \"B/TARVO3.LZH\" \"B/b.txt\" ", "t -+ -n \"B/TARVO3.LZH\" "},
                 {"TARVO3.LZH"}},
        KindCase{1,
                 {"a -+ -n -a1 \"B/TARVO3.LZH\" \"B/a.txt\" ",
                  "a -+ -n -a1 \"B/TARVO3.LZH\" \"B/b.txt\" ", "t -+ -n \"B/TARVO3.LZH\" ",
                  "s -+ -n -gw2 -x1 -y1 \"B/TARVO3.LZH\" "},
                 {"TARVO3.EXE"}},
        KindCase{2,
                 {"a -+ -n -a1 -h0 \"B/TARVO3.LZH\" \"B/a.txt\" ",
                  "a -+ -n -a1 -h0 \"B/TARVO3.LZH\" \"B/b.txt\" ", "t -+ -n \"B/TARVO3.LZH\" ",
                  "s -+ -n -x1 -y1 \"B/TARVO3.LZH\" "},
                 {"TARVO3.EXE"}},
        // No command at all; nothing was archived, so the copies stay.
        KindCase{3, {}, {"a.txt", "b.txt"}}));

TEST_F(ArchiveTest, ArchivesHoldTheCopiesAndNoPlainCopiesRemain) {
  const std::string a = File("data/a.txt", "alpha");
  File("bak/a.txt", "plain copy of an earlier copy run");
  Run({a}, {"LZH=2"});
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.LZH"});
  EXPECT_EQ(ReadFile(In(backup_, "TARVO1.LZH")), "a.txt=alpha\n");
  EXPECT_EQ(IniValue("Option", "LZHf"), "2");
}

TEST_F(ArchiveTest, NumbersRotateOverRuns) {
  const std::string a = File("data/a.txt", "A");
  std::vector<std::string> written;
  std::vector<std::string> stored;
  for (int run = 0; run < 6; ++run) {
    std::remove(log_.c_str());
    WriteIni(DueSettings(backup_, {a}, {"LZH=3", "LZHf=" + (run > 0 ? stored.back() : "1")}));
    Start();
    RunToEnd();
    ASSERT_TRUE(Closed());
    ASSERT_EQ(Commands().size(), 1u);
    const std::string line = Commands()[0];
    written.push_back(line.substr(line.find("TARVO") + 5, 1));
    stored.push_back(IniValue("Option", "LZHf"));
  }
  EXPECT_EQ(written, (std::vector<std::string>{"1", "2", "3", "1", "2", "3"}));
  EXPECT_EQ(stored, (std::vector<std::string>{"2", "3", "4", "2", "3", "4"}));
}

TEST_F(ArchiveTest, AFolderStoredWithItsSeparatorIsNotDoubled) {
  // How a root ("/", "C:\\") is stored: its names follow the separator directly.
  const std::string a = File("data/a.txt", "A");
  const std::string stored = backup_ + platform::kPathSeparator;
  WriteIni(DueSettings(stored, {a}, {"LZH=2", "LZHf=1"}));
  Start();
  RunToEnd();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Commands(), std::vector<std::string>{"a -n -a1 \"" + stored + "TARVO1.LZH\" \"" +
                                                 stored + "a.txt\" "});
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.LZH"});
}

TEST_F(ArchiveTest, NumberZeroAndAnEmptyBaseName) {
  const std::string a = File("data/a.txt", "A");
  Run({a}, {"LZH=2", "LZHf=0", "BACKUP/FileName="});
  EXPECT_EQ(Commands(),
            std::vector<std::string>{"a -n -a1 " + Q("0.LZH") + " " + Q("a.txt") + " "});
  EXPECT_EQ(IniValue("Option", "LZHf"), "1");
}

TEST_F(ArchiveTest, LoweredCountStartsAgainAtOneAndLeavesHigherNumbersAlone) {
  const std::string a = File("data/a.txt", "A");
  File("bak/TARVO3.LZH", "three");
  File("bak/TARVO5.LZH", "five");
  Run({a}, {"LZH=2", "LZHf=4"});
  EXPECT_EQ(FolderListing(backup_),
            (std::vector<std::string>{"TARVO1.LZH", "TARVO3.LZH", "TARVO5.LZH"}));
  EXPECT_EQ(ReadFile(In(backup_, "TARVO3.LZH")), "three");
  EXPECT_EQ(IniValue("Option", "LZHf"), "2");
}

TEST_F(ArchiveTest, CopyOfAFailedAddIsKept) {
  const std::string a = File("data/a.txt", "A");
  const std::string b = File("data/b.txt", "B");
  Configure("b.txt", "");
  Run({a, b}, {"LZH=2", "Japanese=1"});
  ASSERT_EQ(MessageTexts().size(), 2u);
  EXPECT_EQ(MessageTexts()[0], kUnlhaFailureText);
  EXPECT_EQ(backend().message_boxes()[0].kind, ui::MessageKind::kError);
  EXPECT_EQ(backend().message_boxes()[0].caption, "TARVO");
  // After the archiver's own box, the run's notice names the file.
  EXPECT_NE(MessageTexts()[1].find(b + " - adding it to the archive failed"), std::string::npos)
      << MessageTexts()[1];
  EXPECT_EQ(FolderListing(backup_), (std::vector<std::string>{"TARVO1.LZH", "b.txt"}));
  EXPECT_EQ(ReadFile(In(backup_, "b.txt")), "B");
  // The generation still uses up its number.
  EXPECT_EQ(IniValue("Option", "LZHf"), "2");
}

TEST_F(ArchiveTest, EachFailedCommandShowsItsOwnBox) {
  const std::string a = File("data/a.txt", "A");
  const std::string b = File("data/b.txt", "B");
  Configure("a -n", "");
  Run({a, b}, {"LZH=2"});
  ASSERT_EQ(MessageTexts().size(), 3u);
  EXPECT_EQ(MessageTexts()[0], kUnlhaFailureText);
  EXPECT_EQ(MessageTexts()[1], kUnlhaFailureText);
  EXPECT_EQ(FolderListing(backup_), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(ArchiveTest, WithoutTheLibraryPlainCopiesStayAndTheUserIsToldOnce) {
  FreeUnlha();
  const std::string a = File("data/a.txt", "A");
  const std::string b = File("data/b.txt", "B");
  Run({a, b}, {"LZH=2", "LZHf=2"});
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{kUnlhaFailureText});
  EXPECT_EQ(FolderListing(backup_), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_FALSE(PathExists(log_));
  EXPECT_EQ(IniValue("Option", "LZHf"), "2");
  EXPECT_EQ(IniValue("DATE", "Day"), "2");
}

TEST_F(ArchiveTest, FreshSelfExtractorFromTheProgramFolderReplacesTheOlderOne) {
  const std::string a = File("data/a.txt", "A");
  File("bak/TARVO1.EXE", "older generation");
  Configure("", program_.path());
  Run({a}, {"LZH=1", "SFX=1"});
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.EXE"});
  EXPECT_EQ(ReadFile(In(backup_, "TARVO1.EXE")), "SFX:a.txt=A\n");
  EXPECT_FALSE(PathExists(ProgramFolder() + "TARVO1.EXE"));
  EXPECT_TRUE(MessageTexts().empty());
}

// A leftover of an earlier run in the program folder never takes the place of the archive this
// run's conversion made beside the archive.
TEST_F(ArchiveTest, StaleSelfExtractorInTheProgramFolderNeverReplacesTheFreshOne) {
  const std::string a = File("data/a.txt", "A");
  program_.WriteFile("TARVO1.EXE", "stale leftover");
  Configure("", "");  // the conversion writes beside the archive
  Run({a}, {"LZH=1", "SFX=1"});
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.EXE"});
  EXPECT_EQ(ReadFile(In(backup_, "TARVO1.EXE")), "SFX:a.txt=A\n");
  EXPECT_FALSE(PathExists(ProgramFolder() + "TARVO1.EXE"));
  EXPECT_TRUE(MessageTexts().empty());
}

// A file given up while in use gets no fresh copy, so nothing of it goes into this run's archive:
// the older copy in the backup folder stays a plain file and the notice names the file.
TEST_F(ArchiveTest, AFileGivenUpInUseSendsNoOlderCopyIntoTheArchive) {
  const std::string busy = File("data/busy.txt", "busy-new");
  const std::string free = File("data/free.txt", "free-new");
  File("bak/busy.txt", "busy-old");
  HeldOpen hold(busy);
  ASSERT_TRUE(hold.held());
  Run({busy, free}, {"LZH=2", "Japanese=1"});
  EXPECT_EQ(ReadFile(In(backup_, "TARVO1.LZH")), "free.txt=free-new\n");
  EXPECT_EQ(ReadFile(In(backup_, "busy.txt")), "busy-old");
  EXPECT_EQ(Commands().size(), 1u);
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find(busy + " - another program kept it in use"), std::string::npos);
}

// Archive names that would leave the backup folder are refused: no archive anywhere, the plain
// copies stay as this run's backup, no number is used up, and the user is told.
TEST_F(ArchiveTest, AnArchiveNameLeavingTheBackupFolderIsRefused) {
  const std::string a = File("data/a.txt", "A");
  Run({a}, {"LZH=2", "LZHf=1", "BACKUP/FileName=../../x", "Japanese=1"});
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(IniValue("Option", "LZHf"), "1");
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find("the archive name leaves the backup folder"), std::string::npos)
      << MessageTexts()[0];
  EXPECT_NE(ReadFile(ProgramFolder() + "TARVO.LOG").find("archive name \"../../x\" refused"),
            std::string::npos);
}

// A listed file named like another generation's archive is not copied over it.
TEST_F(ArchiveTest, AListedFileNamedLikeAnotherGenerationKeepsThatGeneration) {
  const std::string a = File("data/a.txt", "A");
  const std::string impostor = File("data/TARVO2.LZH", "not an archive");
  File("bak/TARVO2.LZH", "generation 2");
  Run({a, impostor}, {"LZH=2", "LZHf=1", "Japanese=1"});
  EXPECT_EQ(ReadFile(In(backup_, "TARVO2.LZH")), "generation 2");
  EXPECT_EQ(ReadFile(In(backup_, "TARVO1.LZH")), "a.txt=A\n");
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find(impostor + " - its name is that of a backup archive"),
            std::string::npos);
}

TEST_F(ArchiveTest, FailedConversionKeepsTheIntermediateArchive) {
  const std::string a = File("data/a.txt", "A");
  Configure("s -+", "");
  Run({a}, {"LZH=1", "SFX=2", "Japanese=1"});
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.LZH"});
  EXPECT_EQ(ReadFile(In(backup_, "TARVO1.LZH")), "a.txt=A\n");
  // The archiver's box, then the notice that says what really happened, with its reason; the
  // log names the archive that exists, not the one that was not made.
  ASSERT_EQ(MessageTexts().size(), 2u);
  EXPECT_EQ(MessageTexts()[0], kUnlhaFailureText);
  EXPECT_NE(MessageTexts()[1].find("the conversion to TARVO1.EXE failed: fake failure: s -+"),
            std::string::npos)
      << MessageTexts()[1];
  EXPECT_NE(MessageTexts()[1].find("TARVO1.LZH is kept as this run's archive"), std::string::npos);
  const std::string log = ReadFile(ProgramFolder() + "TARVO.LOG");
  EXPECT_NE(log.find(", archive TARVO1.LZH: 1 listed, 1 backed up"), std::string::npos) << log;
  EXPECT_EQ(log.find("TARVO1.EXE:"), std::string::npos) << log;
  EXPECT_NE(log.find("the conversion to TARVO1.EXE failed"), std::string::npos) << log;
}

TEST_F(ArchiveTest, EmptyListStillConverts) {
  Run({}, {"LZH=1", "SFX=1", "Japanese=1"});
  EXPECT_EQ(Commands(), std::vector<std::string>{"s -+ -n -gw2 -x1 -y1 " + Q("TARVO1.LZH") + " "});
  // Nothing to convert: the stand-in fails, as a real archiver would, and the notice says that
  // no archive of this run remains.
  ASSERT_EQ(MessageTexts().size(), 2u);
  EXPECT_EQ(MessageTexts()[0], kUnlhaFailureText);
  EXPECT_NE(MessageTexts()[1].find("no archive of this run remains"), std::string::npos);
  EXPECT_EQ(IniValue("Option", "LZHf"), "2");
}

TEST_F(ArchiveTest, PathWithAQuoteNeverReachesACommandLine) {
  if (platform::kPathSeparator == '\\') GTEST_SKIP() << "Windows names cannot hold a quote";
  const std::string odd = File("data/x\" -d \"y.txt", "odd");
  const std::string a = File("data/a.txt", "A");
  Run({odd, a}, {"LZH=2"});
  EXPECT_EQ(Commands(),
            std::vector<std::string>{"a -n -a1 " + Q("TARVO1.LZH") + " " + Q("a.txt") + " "});
  ASSERT_EQ(MessageTexts().size(), 2u);
  EXPECT_EQ(MessageTexts()[0], kUnlhaFailureText);
  EXPECT_EQ(FolderListing(backup_), (std::vector<std::string>{"TARVO1.LZH", "x\" -d \"y.txt"}));
}

TEST_F(ArchiveTest, AListedFileInTheBackupFolderIsArchivedButNeverDeleted) {
  const std::string inside = File("bak/in.txt", "inside");
  const std::string a = File("data/a.txt", "A");
  Run({inside, a}, {"LZH=2"});
  EXPECT_EQ(FolderListing(backup_), (std::vector<std::string>{"TARVO1.LZH", "in.txt"}));
  EXPECT_EQ(ReadFile(inside), "inside");
  EXPECT_EQ(ReadFile(In(backup_, "TARVO1.LZH")), "in.txt=inside\na.txt=A\n");
}

// Ticks keep coming while the backup works and while the failure box is up: they send the bar
// back, but start no second backup and close nothing until the record is written.
TEST_F(ArchiveTest, ReentrantTicksDuringALongBackupAndTheFailureBox) {
  std::vector<std::string> files;
  for (const char* name : {"a", "b", "c", "d"})
    files.push_back(File(std::string("data/") + name, name));
  Configure("c", "");
  WriteIni(DueSettings(backup_, files, {"LZH=2"}));
  Start();
  backend().SetTimePerProcessMessages(700);
  int ticks_during_box = 0;
  int boxes = 0;
  std::vector<bool> bar_up_at_box;
  // The failure box first, then the run's notice; ticks close nothing under either. The bar
  // is out of sight under each box, and back between them while the run goes on.
  backend().on_message_box = [&](const ui::HeadlessBackend::MessageBoxRecord&) {
    bar_up_at_box.push_back(form().visible());
    const int before = CountInWindowLog("back MainF");
    backend().AdvanceTime(3000);
    if (boxes++ == 0) ticks_during_box = CountInWindowLog("back MainF") - before;
    EXPECT_FALSE(Closed());
  };
  RunToEnd();
  ASSERT_TRUE(Closed());
  EXPECT_GE(ticks_during_box, 3);
  EXPECT_EQ(Commands().size(), 4u);
  ASSERT_EQ(MessageTexts().size(), 2u);
  EXPECT_EQ(MessageTexts()[0], kUnlhaFailureText);
  EXPECT_EQ(bar_up_at_box, (std::vector<bool>{false, false}));
  // Hidden under the failure box, shown again after it, hidden under the notice.
  std::vector<std::string> shows_and_hides;
  for (const std::string& entry : backend().window_log()) {
    if (entry == "hide MainF" || entry == "show MainF") shows_and_hides.push_back(entry);
  }
  ASSERT_GE(shows_and_hides.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(shows_and_hides.end() - 3, shows_and_hides.end()),
            (std::vector<std::string>{"hide MainF", "show MainF", "hide MainF"}));
  EXPECT_EQ(CountInWindowLog("hide MainF"), 2);
  // Far more ticks than the one that ran the backup sent the bar back.
  EXPECT_GT(CountInWindowLog("back MainF"), 5);
  EXPECT_EQ(IniValue("Option", "LZHf"), "2");
  EXPECT_EQ(FolderListing(backup_), (std::vector<std::string>{"TARVO1.LZH", "c"}));
}

// The generation is tested once per run, after every add, and each damaged member is named in
// the log and the notice, also one that this run did not touch (an older member of a reused
// generation whose file is gone).
TEST_F(ArchiveTest, DamagedMembersOfTheGenerationAreNamedOnce) {
  const std::string a = File("data/a.txt", "A");
  const std::string c = File("data/c.txt", "C");
  File("bak/TARVO1.LZH", "b.txt=B\n");
  ConfigureTest(false, "b.txt");
  Run({a, c}, {"LZH=2", "Japanese=1"});
  const std::vector<std::string> all = AllCommands();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2], "t -+ -n " + Q("TARVO1.LZH") + " ");
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find("The archive TARVO1.LZH holds damaged files; they cannot be "
                                   "restored from it:\nb.txt\n"),
            std::string::npos)
      << MessageTexts()[0];
  const std::string log = RunLog();
  EXPECT_NE(log.find("damaged member of TARVO1.LZH: b.txt"), std::string::npos) << log;
  EXPECT_EQ(log.find("damaged member of TARVO1.LZH: a.txt"), std::string::npos) << log;
  EXPECT_EQ(form().ExitCode(), kExitNotAllBackedUp);
}

// A library without the test (an older one) refuses it: one log line, no alarm.
TEST_F(ArchiveTest, ALibraryWithoutTheTestMeansNotChecked) {
  const std::string a = File("data/a.txt", "A");
  ConfigureTest(true, "a.txt");
  Run({a}, {"LZH=2"});
  EXPECT_TRUE(MessageTexts().empty());
  const std::string log = RunLog();
  EXPECT_NE(log.find("the archive TARVO1.LZH was not checked"), std::string::npos) << log;
  EXPECT_EQ(form().ExitCode(), kExitBackedUp);
}

// A damaged member makes the conversion fail: the notice names the member, says that the .LZH
// is kept, and the log claims no .EXE.
TEST_F(ArchiveTest, AConversionThatFailsOverADamagedMemberSaysWhich) {
  const std::string a = File("data/a.txt", "A");
  Configure("s -+", "");
  ConfigureTest(false, "a.txt");
  Run({a}, {"LZH=1", "SFX=1", "Japanese=1"});
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.LZH"});
  ASSERT_EQ(MessageTexts().size(), 2u);
  const std::string notice = MessageTexts()[1];
  EXPECT_NE(notice.find("the conversion to TARVO1.EXE failed"), std::string::npos) << notice;
  EXPECT_NE(notice.find("damaged members"), std::string::npos) << notice;
  EXPECT_NE(notice.find("holds damaged files; they cannot be restored from it:\na.txt"),
            std::string::npos)
      << notice;
  EXPECT_NE(notice.find("TARVO1.LZH is kept"), std::string::npos) << notice;
  const std::string log = RunLog();
  EXPECT_NE(log.find(", archive TARVO1.LZH: "), std::string::npos) << log;
  EXPECT_EQ(log.find("archive TARVO1.EXE:"), std::string::npos) << log;
}

// The library's reason for a failed add reaches the log line and the notice.
TEST_F(ArchiveTest, TheLibrarysReasonIsInTheLogLine) {
  const std::string a = File("data/a.txt", "A");
  Configure("a.txt", "");
  Run({a}, {"LZH=2", "Japanese=1"});
  const std::string reason = "fake failure: a -n -a1 " + Q("TARVO1.LZH") + " " + Q("a.txt") + " ";
  EXPECT_NE(
      RunLog().find("not backed up: " + a + " (adding it to the archive failed: " + reason + ")"),
      std::string::npos)
      << RunLog();
  ASSERT_EQ(MessageTexts().size(), 2u);
  EXPECT_NE(MessageTexts()[1].find(reason), std::string::npos);
}

// Two listed files whose names differ only in letter case would be one archive member: the
// later one is reported as not backed up (its plain copy stays), never counted as archived.
TEST_F(ArchiveTest, NamesDifferingOnlyInLetterCaseAreOneMemberAndTheSecondIsReported) {
  const std::string upper = File("one/Notes.txt", "upper");
  const std::string lower = File("two/notes.txt", "lower");
  Run({upper, lower}, {"LZH=2", "Japanese=1"});
  EXPECT_EQ(ReadFile(In(backup_, "TARVO1.LZH")), "Notes.txt=upper\n");
  EXPECT_EQ(Commands().size(), 1u);
  const std::string log = RunLog();
  EXPECT_NE(log.find("2 listed, 1 backed up, 1 not backed up"), std::string::npos) << log;
  EXPECT_NE(log.find("not backed up: " + lower +
                     " (another listed file is archived under the "
                     "same name"),
            std::string::npos)
      << log;
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find(lower), std::string::npos);
  EXPECT_EQ(form().ExitCode(), kExitNotAllBackedUp);
}

// SFX outside 0 to 2 makes no archive: the log and the notice say that the plain copies are the
// backup, and name no archive.
TEST_F(ArchiveTest, AnUnknownSelfExtractingKindClaimsNoArchive) {
  const std::string a = File("data/a.txt", "A");
  Run({a}, {"LZH=2", "SFX=7", "Japanese=1"});
  EXPECT_TRUE(AllCommands().empty());
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"a.txt"});
  const std::string log = RunLog();
  EXPECT_EQ(log.find("TARVO1"), std::string::npos) << log;
  EXPECT_NE(log.find("no archive was made"), std::string::npos) << log;
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find("SFX=7 is none of 0, 1, 2"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::runner
