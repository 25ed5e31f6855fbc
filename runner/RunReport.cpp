#include "runner/RunReport.h"

#include <cstdio>

#include "runner/Schedule.h"

namespace tarvo::runner {
namespace {

constexpr char kLineEnd[] = "\r\n";

struct Texts {
  const char* english;
  const char* japanese;
};

Texts ReasonTexts(SkipReason reason) {
  switch (reason) {
    case SkipReason::kMissing:
      return {"the file does not exist", "ﾌｧｲﾙがありません"};
    case SkipReason::kFolder:
      return {"it is a folder, not a file", "ﾌｧｲﾙではなくﾌｫﾙﾀﾞです"};
    case SkipReason::kNotRegularFile:
      return {"it is not a regular file (a device, FIFO or socket)",
              "通常のﾌｧｲﾙではありません (ﾃﾞﾊﾞｲｽ、FIFO、ｿｹｯﾄ)"};
    case SkipReason::kInUse:
      return {"another program kept it in use", "他のﾌﾟﾛｸﾞﾗﾑが使用中でした"};
    case SkipReason::kCopyFailed:
      return {"the copy failed", "ｺﾋﾟｰに失敗しました"};
    case SkipReason::kTargetIsFolder:
      return {"a folder of the same name is in the backup folder",
              "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞに同名のﾌｫﾙﾀﾞがあります"};
    case SkipReason::kNameTaken:
      return {"another listed file lies in the backup folder under the same name",
              "同名の登録ﾌｧｲﾙがﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞにあります"};
    case SkipReason::kReservedName:
      return {"its name is that of a backup archive, the settings file or the run log",
              "書庫、設定ﾌｧｲﾙまたは記録ﾌｧｲﾙと同じ名前です"};
    case SkipReason::kAddFailed:
      return {"adding it to the archive failed", "書庫への追加に失敗しました"};
    case SkipReason::kArchiveNameLeaves:
      return {"the archive name leaves the backup folder; no archive was written",
              "書庫の名前がﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞの外を指しています。書庫は作っていません"};
  }
  return {"unknown", "不明"};
}

std::string Stamp(const platform::DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.date.year, t.date.month,
                t.date.day, t.hour, t.minute, t.second);
  return text;
}

std::string ScheduleName(uint16_t schedule) {
  switch (schedule) {
    case kEveryStart:
      return "every start";
    case kDaily:
      return "daily";
    case kWeekly:
      return "weekly";
    case kMonthly:
      return "monthly";
    default:
      return "schedule " + std::to_string(schedule);
  }
}

}  // namespace

std::string ReasonText(const SkippedFile& file, bool japanese) {
  const Texts texts = ReasonTexts(file.reason);
  std::string text = japanese ? texts.japanese : texts.english;
  if (!file.detail.empty()) text += ": " + file.detail;
  return text;
}

std::string RunLogLines(const RunReport& report) {
  const std::string stamp = Stamp(report.started) + "  ";
  const int skipped = static_cast<int>(report.skipped.size());
  std::string lines = stamp + ScheduleName(report.schedule) + ", " + report.mode + ": " +
                      std::to_string(report.listed) + " listed, " +
                      std::to_string(report.listed - skipped) + " backed up, " +
                      std::to_string(skipped) + " not backed up" + kLineEnd;
  if (!report.run_problem.empty()) lines += stamp + "  " + report.run_problem + kLineEnd;
  for (const SkippedFile& file : report.skipped) {
    lines +=
        stamp + "  not backed up: " + file.path + " (" + ReasonText(file, false) + ")" + kLineEnd;
  }
  return lines;
}

std::string MissingFolderLogLine(const platform::DateTime& when, uint16_t schedule,
                                 const std::string& folder) {
  return Stamp(when) + "  " + ScheduleName(schedule) + ": the backup folder \"" + folder +
         "\" does not exist; nothing was backed up and the date was not recorded" + kLineEnd;
}

std::string SettingsNotUnderstoodLogLine(const platform::DateTime& when,
                                         const std::string& settings_path) {
  return Stamp(when) + "  the settings file \"" + settings_path +
         "\" holds none of the settings; nothing was backed up and the file was not written" +
         kLineEnd;
}

std::string RunNoticeText(const RunReport& report, bool japanese, const std::string& log_path) {
  if (report.skipped.empty() && report.run_problem.empty()) return {};
  const size_t count = report.skipped.size();
  std::string text;
  if (count == 0) {
    text = japanese ? "ﾊﾞｯｸｱｯﾌﾟに問題がありました。\n" : "The backup ran into a problem.\n";
  } else if (japanese) {
    text = std::to_string(count) + " 個のﾌｧｲﾙをﾊﾞｯｸｱｯﾌﾟできませんでした。\n";
  } else {
    text = count == 1 ? "1 file was not backed up.\n"
                      : std::to_string(count) + " files were not backed up.\n";
  }
  if (!report.run_problem.empty()) {
    // The archive name is the one run-level problem: its text doubles as the reason.
    text += "\n" + ReasonText({"", SkipReason::kArchiveNameLeaves, ""}, japanese) + "\n";
  }
  if (count > 0) text += "\n";
  for (size_t i = 0; i < count && i < kNoticeFileLimit; ++i) {
    text += report.skipped[i].path + " - " + ReasonText(report.skipped[i], japanese) + "\n";
  }
  if (count > kNoticeFileLimit) {
    const std::string more = std::to_string(count - kNoticeFileLimit);
    text += japanese ? "ほか " + more + " 個\n" : "and " + more + " more\n";
  }
  text +=
      japanese ? "\n詳しくは記録ﾌｧｲﾙをご覧ください: " + log_path : "\nThe run log is " + log_path;
  return text;
}

std::string MissingFolderNoticeText(const std::string& folder, bool japanese,
                                    const std::string& log_path) {
  if (japanese) {
    return "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞ \"" + folder +
           "\" がありません (ﾄﾞﾗｲﾌﾞは接続されていますか?)。\n"
           "ﾊﾞｯｸｱｯﾌﾟはしていません。次のﾛｸﾞｵﾝでもう一度試します。\n\n記録ﾌｧｲﾙ: " +
           log_path;
  }
  return "The backup folder \"" + folder +
         "\" does not exist (is its drive connected?).\n"
         "Nothing was backed up; TARVO will try again at the next log-on.\n\nThe run log is " +
         log_path;
}

std::string TrimmedLog(std::string_view existing, std::string_view added, size_t limit) {
  std::string log;
  log.reserve(existing.size() + added.size());
  log.append(existing);
  // A log cut short by hand or by a crash of an older writer still gets whole lines.
  if (!log.empty() && log.back() != '\n') log += kLineEnd;
  log.append(added);
  if (log.size() <= limit) return log;
  // The first line start from which the rest fits; never inside the newest line.
  size_t from = log.size() - limit;
  if (from > 0 && log[from - 1] != '\n') {
    const size_t next = log.find('\n', from);
    from = next == std::string::npos ? log.size() : next + 1;
  }
  const size_t last_line = log.rfind('\n', log.size() >= 2 ? log.size() - 2 : 0);
  const size_t newest = last_line == std::string::npos ? 0 : last_line + 1;
  if (from > newest) from = newest;
  return log.substr(from);
}

SkipReason ReasonForKind(platform::FileKind kind, SkipReason if_regular) {
  switch (kind) {
    case platform::FileKind::kRegular:
      return if_regular;
    case platform::FileKind::kMissing:
      return SkipReason::kMissing;
    case platform::FileKind::kFolder:
      return SkipReason::kFolder;
    case platform::FileKind::kOther:
      break;
  }
  return SkipReason::kNotRegularFile;
}

bool AppendToRunLog(const std::string& path, const std::string& lines) {
  std::string existing;
  if (platform::KindOf(path) == platform::FileKind::kRegular) {
    if (!platform::ReadWholeFile(path, existing)) return false;
  } else if (platform::KindOf(path) != platform::FileKind::kMissing) {
    // Something else took the log's name (a folder, a FIFO): it is neither read nor replaced.
    return false;
  }
  return platform::WriteFileAtomically(
             path, TrimmedLog(existing, platform::Utf8ToAnsi(lines), kRunLogLimit))
      .ok();
}

}  // namespace tarvo::runner
