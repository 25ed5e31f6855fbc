// The texts of the run report: log lines, the notice, and the bound on the log.
#include "runner/RunReport.h"

#include <gtest/gtest.h>

namespace tarvo::runner {
namespace {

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
  EXPECT_EQ(RunNoticeText(Report(0), false, "/p/TARVO.LOG"), "");
  EXPECT_EQ(RunNoticeText(Report(1), false, "/p/TARVO.LOG"),
            "1 file was not backed up.\n\n"
            "/data/f1.txt - the copy failed: No space left on device\n\n"
            "The run log is /p/TARVO.LOG");
  const std::string twelve = RunNoticeText(Report(12), false, "/p/TARVO.LOG");
  EXPECT_EQ(twelve.rfind("12 files were not backed up.\n", 0), 0u) << twelve;
  EXPECT_NE(twelve.find("/data/f10.txt - another program kept it in use\nand 2 more\n"),
            std::string::npos)
      << twelve;
  EXPECT_EQ(twelve.find("/data/f11.txt"), std::string::npos);
  const std::string japanese = RunNoticeText(Report(12), true, "/p/TARVO.LOG");
  EXPECT_NE(japanese.find("12 個のﾌｧｲﾙをﾊﾞｯｸｱｯﾌﾟできませんでした。"), std::string::npos)
      << japanese;
  EXPECT_NE(japanese.find("/data/f2.txt - 他のﾌﾟﾛｸﾞﾗﾑが使用中でした\n"), std::string::npos);
  EXPECT_NE(japanese.find("ほか 2 個"), std::string::npos);
  EXPECT_NE(japanese.find("/p/TARVO.LOG"), std::string::npos);
}

TEST(RunReport, MissingFolderHasItsOwnTexts) {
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

struct TrimCase {
  const char* name;
  std::string existing, added;
  size_t limit;
  std::string expected;
};

TEST(RunReport, LogKeepsTheNewestWholeLinesWithinTheLimit) {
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
