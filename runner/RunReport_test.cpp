// The texts of the run report: log lines, the notice, and the bound on the log.
#include "runner/RunReport.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace tarvo::runner {
namespace {

// Builds a run with `skipped` files left out. `listed` is skipped + 2, so two files always count
// as backed up. The first skipped file is a failed copy that carries a system detail, and the rest
// are in use with no detail. Report(2) gives 4 listed, 2 backed up and 2 not backed up.
RunReport Report(int skipped) {
  RunReport report;
  report.started = {{2024, 5, 2}, 9, 5, 30};
  report.schedule = 2;
  report.mode = "archive TARVO3.LZH";
  report.listed = skipped + 2;
  for (int i = 1; i <= skipped; ++i) {
    report.skipped.push_back({"/data/f" + std::to_string(i) + ".txt",
                              i == 1 ? SkipReason::kCopyFailed : SkipReason::kInUse,
                              i == 1 ? "No space left on device" : ""});
  }
  return report;
}

// The expected lines show the format: the zero-padded start time, two spaces, the schedule name
// ("daily" for 2), the mode and the counts. Each file line repeats the time, then has four spaces
// of indent and puts the detail in parentheses after the reason. Every line ends in CR LF.
TEST(RunReport, LogHasARunLineAndOneLinePerFile) {
  EXPECT_EQ(
      RunLogLines(Report(2)),
      "2024-05-02 09:05:30  daily, archive TARVO3.LZH: 4 listed, 2 backed up, 2 not backed up\r\n"
      "2024-05-02 09:05:30    not backed up: /data/f1.txt (the copy failed: No space left on "
      "device)\r\n"
      "2024-05-02 09:05:30    not backed up: /data/f2.txt (another program kept it in use)\r\n");
  EXPECT_EQ(
      RunLogLines(Report(0)),
      "2024-05-02 09:05:30  daily, archive TARVO3.LZH: 2 listed, 2 backed up, 0 not backed up\r\n");
}

TEST(RunReport, NoticeNamesUpToTenFilesInTheUsersLanguage) {
  // A run with nothing to tell gives an empty notice, and an empty notice means no box is shown.
  EXPECT_EQ(RunNoticeText(Report(0), false, "/p/TARVO.LOG"), "");
  // One file takes the singular wording. In the notice the reason follows the path after " - ",
  // not in parentheses as in the log.
  EXPECT_EQ(RunNoticeText(Report(1), false, "/p/TARVO.LOG"),
            "1 file was not backed up.\n\n"
            "/data/f1.txt - the copy failed: No space left on device\n\n"
            "The run log is /p/TARVO.LOG");
  // Twelve files exceed kNoticeFileLimit (10): f1 to f10 are named, then "and 2 more" (12 - 10),
  // and f11 never appears.
  const std::string twelve = RunNoticeText(Report(12), false, "/p/TARVO.LOG");
  // rfind with position 0 matches only at the start, so this checks that the text begins with the
  // count.
  EXPECT_EQ(twelve.rfind("12 files were not backed up.\n", 0), 0u) << twelve;
  EXPECT_NE(twelve.find("/data/f10.txt - another program kept it in use\nand 2 more\n"),
            std::string::npos)
      << twelve;
  EXPECT_EQ(twelve.find("/data/f11.txt"), std::string::npos);
  // The Japanese notice keeps the same numbers (12 files, 2 more) and the log path, with the
  // wording and the reasons in Japanese.
  const std::string japanese = RunNoticeText(Report(12), true, "/p/TARVO.LOG");
  EXPECT_NE(japanese.find("12 個のﾌｧｲﾙをﾊﾞｯｸｱｯﾌﾟできませんでした。"), std::string::npos)
      << japanese;
  EXPECT_NE(japanese.find("/data/f2.txt - 他のﾌﾟﾛｸﾞﾗﾑが使用中でした\n"), std::string::npos);
  EXPECT_NE(japanese.find("ほか 2 個"), std::string::npos);
  EXPECT_NE(japanese.find("/p/TARVO.LOG"), std::string::npos);
}

TEST(RunReport, MissingFolderHasItsOwnTexts) {
  // Schedule 4 is named "monthly", and the folder is quoted in the line.
  EXPECT_EQ(MissingFolderLogLine({{2024, 5, 2}, 9, 5, 30}, 4, "/media/usb/bak"),
            "2024-05-02 09:05:30  monthly: the backup folder \"/media/usb/bak\" does not exist; "
            "nothing was backed up and the date was not recorded\r\n");
  const std::string english = MissingFolderNoticeText("/media/usb/bak", false, "/p/TARVO.LOG");
  EXPECT_NE(english.find("\"/media/usb/bak\" does not exist"), std::string::npos);
  EXPECT_NE(english.find("try again at the next log-on"), std::string::npos);
  EXPECT_NE(english.find("/p/TARVO.LOG"), std::string::npos);
  EXPECT_NE(MissingFolderNoticeText("/m", true, "/p/L").find("ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞ \"/m\" がありません"),
            std::string::npos);
}

// A run with more skipped files than the log's share of a run: the run line stays first, the file
// lines end in "… and N more", and the whole fits.
TEST(RunReport, ARunTooLongForTheLogKeepsItsSummaryAndCountsTheRest) {
  // At about 88 bytes per file line, 1500 lines would take some 130 KB, far over kRunLinesLimit
  // (32 KiB), so the file lines must be cut.
  const RunReport report = Report(1500);
  const std::string lines = RunLogLines(report);
  EXPECT_LE(lines.size(), kRunLinesLimit);
  EXPECT_EQ(lines.rfind("2024-05-02 09:05:30  daily, archive TARVO3.LZH: 1502 listed, 2 backed "
                        "up, 1500 not backed up\r\n",
                        0),
            0u);
  // Two newlines are not file lines: the run line and the closing "and N more" line. Files are
  // written in order, so the last one shown is f<shown>.
  const size_t shown = static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) - 2;
  ASSERT_LT(shown, 1500u);
  EXPECT_NE(lines.find("    not backed up: /data/f" + std::to_string(shown) + ".txt"),
            std::string::npos);
  EXPECT_TRUE(lines.ends_with("    \xE2\x80\xA6 and " + std::to_string(1500 - shown) + " more\r\n"))
      << lines.substr(lines.size() - 200);
  // Appended to a full log, the whole run is still there after the trim.
  const std::string log = TrimmedLog(std::string(kRunLogLimit, 'x') + "\r\n", lines, kRunLogLimit);
  EXPECT_NE(log.find("1500 not backed up"), std::string::npos);
  // A short run is not cut.
  EXPECT_EQ(RunLogLines(Report(3)).find("more"), std::string::npos);
}

// What a run that could not record itself, found damaged members or a problem logs and tells.
TEST(RunReport, ProblemsDamagedMembersAndALostRecordAreToldInBothPlaces) {
  // Report(0) skips no file, so any trouble here comes only from the problem, the damaged members
  // and the lost record.
  RunReport report = Report(0);
  report.problems.push_back({"the conversion to TARVO3.EXE failed: disk full", "変換に失敗"});
  report.tested_archive = "TARVO3.LZH";
  report.damaged = {"b.txt", "c.txt"};
  report.record_error = "Unable to write to /p/tarvo.ini: Permission denied";
  report.program_folder = "/p/";
  report.notes.push_back("the archive was fine otherwise");
  // Any one of problems, damaged members or a record error makes HasTrouble true. Notes do not
  // count.
  ASSERT_TRUE(HasTrouble(report));
  // The log takes the English text of each problem, one line per damaged member naming the tested
  // archive, the record error and the notes.
  const std::string log = RunLogLines(report);
  for (const char* line :
       {"    the conversion to TARVO3.EXE failed: disk full\r\n",
        "    damaged member of TARVO3.LZH: b.txt", "    damaged member of TARVO3.LZH: c.txt",
        "    the run record was not saved: Unable to write to /p/tarvo.ini",
        "    the archive was fine otherwise\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  }
  // The notice names the log path it is given (here a state folder) and points the user at
  // program_folder to make it writable.
  const std::string english = RunNoticeText(report, false, "/home/u/.local/state/tarvo/TARVO.LOG");
  for (const char* says :
       {"the conversion to TARVO3.EXE failed: disk full", "holds damaged files", "b.txt\nc.txt\n",
        "The settings could not be saved", "Make the program folder /p/ writable",
        "The run log is /home/u/.local/state/tarvo/TARVO.LOG"}) {
    EXPECT_NE(english.find(says), std::string::npos) << says << " in " << english;
  }
  // An empty log path means the log was not written, so the notice carries LogNotWrittenText in
  // place of a path.
  const std::string japanese = RunNoticeText(report, true, "");
  EXPECT_NE(japanese.find("変換に失敗"), std::string::npos);
  EXPECT_NE(japanese.find("設定ﾌｧｲﾙに書き込めなかった"), std::string::npos);
  EXPECT_NE(japanese.find("記録ﾌｧｲﾙに書き込めませんでした"), std::string::npos);
  // Notes alone are no trouble: no notice.
  RunReport quiet = Report(0);
  quiet.notes.push_back("not checked");
  EXPECT_EQ(RunNoticeText(quiet, false, "/p/TARVO.LOG"), "");
}

// The log goes beside the programs, or to the user's state folder (made when missing) where the
// program folder's log cannot be written; leftovers of killed log writers are swept.
TEST(RunReport, TheLogFallsBackToTheStateFolderAndSweepsLeftovers) {
  // The state folder "tarvo" does not exist yet, so the fallback must create it.
  tarvo::testing::TempDir program, state_parent;
  const std::string state = state_parent.Join("tarvo");
  const std::string sep(1, platform::kPathSeparator);
  // The program folder is passed with a trailing separator. The return value is the path actually
  // written.
  EXPECT_EQ(WriteRunLog(program.path() + sep, state, "one\r\n"), program.Join("TARVO.LOG"));
  // The leftover is named like a killed writer's temporary file: on POSIX it is hidden with a
  // leading dot, and on Windows it has no dot.
  const std::string leftover =
      program.Join(sep == "/" ? ".TARVO.LOG.tmp-0123456789ab" : "TARVO.LOG.tmp-0123456789ab");
  program.WriteFile(platform::FileNamePart(leftover), std::string(1000, 'x'));
  // The second write appends after the first and sweeps the leftover while it holds the lock.
  EXPECT_EQ(WriteRunLog(program.path() + sep, state, "two\r\n"), program.Join("TARVO.LOG"));
  EXPECT_EQ(tarvo::testing::ReadFile(program.Join("TARVO.LOG")), "one\r\ntwo\r\n");
  EXPECT_FALSE(tarvo::testing::PathExists(leftover));

  // A folder in the log's place stands for a log that cannot be written.
  tarvo::testing::TempDir blocked;
  // A folder in the log's place makes the program folder's log unwritable, which forces the
  // fallback.
  ASSERT_TRUE(platform::CreateFolders(blocked.Join("TARVO.LOG")));
  EXPECT_EQ(WriteRunLog(blocked.path() + sep, state, "three\r\n"), state + sep + "TARVO.LOG");
  EXPECT_EQ(tarvo::testing::ReadFile(state + sep + "TARVO.LOG"), "three\r\n");
  // With no state folder there is nowhere to fall back to, so "" is returned.
  EXPECT_EQ(WriteRunLog(blocked.path() + sep, "", "four\r\n"), "");
}

TEST(RunReport, AnotherRunnerAndNoFolderSetHaveTheirLines) {
  EXPECT_EQ(AnotherRunnerLogLine({{2024, 5, 2}, 9, 5, 30}),
            "2024-05-02 09:05:30  another TARVO runner of this program folder was busy; this "
            "start ended without a backup\r\n");
  // An empty folder gives the "no backup folder is set" wording instead of a quoted path.
  EXPECT_EQ(MissingFolderLogLine({{2024, 5, 2}, 9, 5, 30}, 2, ""),
            "2024-05-02 09:05:30  daily: no backup folder is set; nothing was backed up and the "
            "date was not recorded\r\n");
  EXPECT_NE(MissingFolderNoticeText("", false, "/p/TARVO.LOG").find("No backup folder is set"),
            std::string::npos);
  // An empty log path puts the not-written text into the notice.
  EXPECT_NE(MissingFolderNoticeText("/m", false, "").find("(the run log could not be written)"),
            std::string::npos);
}

struct TrimCase {
  const char* name;
  std::string existing, added;
  size_t limit;
  std::string expected;
};

TEST(RunReport, LogKeepsTheNewestWholeLinesWithinTheLimit) {
  // In "oldest line goes", 12 + 4 = 16 bytes against a limit of 12 means 4 must go, and the first
  // line start at or after byte 4 is byte 6. In "cut lands inside a line", 7 must go, and the next
  // start is byte 12, so only "cc" stays. A log with no final line end gets a CR LF before the new
  // lines.
  const TrimCase cases[] = {
      {"fits", "a\r\n", "b\r\n", 100, "a\r\nb\r\n"},
      {"empty log", "", "b\r\n", 100, "b\r\n"},
      {"oldest line goes", "aaaa\r\nbbbb\r\n", "cc\r\n", 12, "bbbb\r\ncc\r\n"},
      {"cut lands inside a line", "aaaa\r\nbbbb\r\n", "cc\r\n", 9, "cc\r\n"},
      {"exactly at a line start", "aaaa\r\nbb\r\n", "cc\r\n", 8, "bb\r\ncc\r\n"},
      {"a new line longer than the limit stays whole", "a\r\n", "0123456789\r\n", 4,
       "0123456789\r\n"},
      {"log without a last line end", "a\r\nhalf", "b\r\n", 100, "a\r\nhalf\r\nb\r\n"},
  };
  for (const TrimCase& c : cases) {
    const std::string out = TrimmedLog(c.existing, c.added, c.limit);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tarvo::runner
