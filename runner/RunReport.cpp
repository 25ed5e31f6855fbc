/*
 * Turns a finished run's RunReport into text and stores it in the run log. RunLogLines builds CRLF
 * lines that all carry the run's start stamp, and RunNoticeText builds the message box text, with
 * each skipped file's reason in English or Japanese. WriteRunLog appends lines under a file lock
 * and trims the log to its bound. It returns the path it wrote or an empty string, and the notice
 * builders print a "could not be written" remark in place of a path when given an empty log_path.
 * Separate one-line texts cover a missing backup folder, unreadable settings and a busy second
 * runner.
 */
#include "runner/RunReport.h"

#include <cstdio>

#include "runner/Schedule.h"
#include "settings/BackupNames.h"

namespace tarvo::runner {
namespace {

// Lines end in CRLF; TrimmedLog finds line starts by their '\n', so it cuts cleanly at these ends.
constexpr char kLineEnd[] = "\r\n";

struct Texts {
  const char* english;
  const char* japanese;
};

// Gives each SkipReason its English and Japanese wording; a value outside the listed enumerators
// falls out of the switch and reads "unknown".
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
    case SkipReason::kMemberNameTaken:
      return {"another listed file is archived under the same name (letter case aside)",
              "同じ名前 (大文字小文字の違いのみ) の登録ﾌｧｲﾙが書庫にあります"};
    case SkipReason::kArchiveNameLeaves:
      return {"the archive name leaves the backup folder; no archive was written",
              "書庫の名前がﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞの外を指しています。書庫は作っていません"};
  }
  return {"unknown", "不明"};
}

// Fixed-width stamp: a start at 09:05:30 on 2 May 2024 prints "2024-05-02 09:05:30", which fits
// the 32-byte buffer with room to spare.
std::string Stamp(const platform::DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.date.year, t.date.month,
                t.date.day, t.hour, t.minute, t.second);
  return text;
}

// Numbers outside the four named schedules still print, as "schedule N" (7 gives "schedule 7").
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

// A detail is added after a colon, so a failed copy reads "the copy failed: " followed by the
// system's reason.
std::string ReasonText(const SkippedFile& file, bool japanese) {
  const Texts texts = ReasonTexts(file.reason);
  std::string text = japanese ? texts.japanese : texts.english;
  if (!file.detail.empty()) text += ": " + file.detail;
  return text;
}

// Notes do not count as trouble: a run whose only extras are notes gets log lines but no notice.
bool HasTrouble(const RunReport& report) {
  return !report.skipped.empty() || !report.problems.empty() || !report.damaged.empty() ||
         !report.record_error.empty();
}

// Line order is summary, problems, damaged members, the cut mark, the record error, notes, then
// one line per skipped file; lines after the summary are indented two more spaces after the stamp.
std::string RunLogLines(const RunReport& report, size_t limit) {
  const std::string stamp = Stamp(report.started) + "  ";
  const int skipped = static_cast<int>(report.skipped.size());
  // The backed-up count is derived as listed minus skipped: 2 listed with 1 skipped prints "2
  // listed, 1 backed up, 1 not backed up".
  std::string lines = stamp + ScheduleName(report.schedule) + ", " + report.mode + ": " +
                      std::to_string(report.listed) + " listed, " +
                      std::to_string(report.listed - skipped) + " backed up, " +
                      std::to_string(skipped) + " not backed up" + kLineEnd;
  for (const RunProblem& problem : report.problems) {
    lines += stamp + "  " + problem.english + kLineEnd;
  }
  for (const std::string& member : report.damaged) {
    lines += stamp + "  damaged member of " + report.tested_archive + ": " + member +
             " (its backup there cannot be restored)" + kLineEnd;
  }
  if (report.damaged_cut) {
    lines +=
        stamp + "  (the archiver's list of damaged members was cut; there may be more)" + kLineEnd;
  }
  if (!report.record_error.empty()) {
    lines += stamp + "  the run record was not saved: " + report.record_error + kLineEnd;
  }
  for (const std::string& note : report.notes) lines += stamp + "  " + note + kLineEnd;
  for (size_t i = 0; i < report.skipped.size(); ++i) {
    const SkippedFile& file = report.skipped[i];
    const std::string line =
        stamp + "  not backed up: " + file.path + " (" + ReasonText(file, false) + ")" + kLineEnd;
    // Room is kept for the closing line, so the run's lines never pass the limit by much.
    const std::string more = stamp + "  \xE2\x80\xA6 and " +
                             std::to_string(report.skipped.size() - i) + " more" + kLineEnd;
    // Before each skipped line, room is checked for it plus a closing line. If they would not fit
    // and more entries follow, the closing line counts this entry and the rest; with 5 skipped and
    // no room at i = 3, it reads "… and 2 more". The last entry is always written in full, and the
    // lines before the loop are never measured.
    if (lines.size() + line.size() + more.size() > limit && i + 1 < report.skipped.size()) {
      lines += more;
      break;
    }
    lines += line;
  }
  return lines;
}

std::string MissingFolderLogLine(const platform::DateTime& when, uint16_t schedule,
                                 const std::string& folder) {
  // An empty folder means none was set, which gets its own wording rather than an empty pair of
  // quotes.
  if (folder.empty()) {
    return Stamp(when) + "  " + ScheduleName(schedule) +
           ": no backup folder is set; nothing was backed up and the date was not recorded" +
           kLineEnd;
  }
  return Stamp(when) + "  " + ScheduleName(schedule) + ": the backup folder \"" + folder +
         "\" does not exist; nothing was backed up and the date was not recorded" + kLineEnd;
}

std::string SettingsNotUnderstoodLogLine(const platform::DateTime& when,
                                         const std::string& settings_path) {
  return Stamp(when) + "  the settings file \"" + settings_path +
         "\" holds none of the settings; nothing was backed up and the file was not written" +
         kLineEnd;
}

std::string AnotherRunnerLogLine(const platform::DateTime& when) {
  return Stamp(when) +
         "  another TARVO runner of this program folder was busy; this start ended without a "
         "backup" +
         kLineEnd;
}

namespace {

std::string SettingsNotSavedText(const RunReport& report, bool japanese) {
  if (japanese) {
    return "設定ﾌｧｲﾙに書き込めなかったため、今回の実行記録 (日付と次の書庫番号) を保存できません"
           "でした: " +
           report.record_error +
           "\n次回も同じ世代の書庫に書き込み、ｽｹｼﾞｭｰﾙも進みません。\n"
           "ﾌﾟﾛｸﾞﾗﾑのﾌｫﾙﾀﾞ " +
           report.program_folder + " に書き込めるようにするか、書き込めるﾌｫﾙﾀﾞへ移してください。\n";
  }
  return "The settings could not be saved, so this run's record (the date and the next archive "
         "number) is lost: " +
         report.record_error +
         "\nThe next run writes the same archive generation again, and the schedule cannot move "
         "on.\nMake the program folder " +
         report.program_folder + " writable, or move TARVO to a folder you can write.\n";
}

}  // namespace

std::string LogNotWrittenText(bool japanese) {
  return japanese ? "(記録ﾌｧｲﾙに書き込めませんでした)" : "(the run log could not be written)";
}

std::string RunNoticeText(const RunReport& report, bool japanese, const std::string& log_path) {
  // No trouble gives an empty text, so the caller has nothing to show.
  if (!HasTrouble(report)) return {};
  const size_t count = report.skipped.size();
  std::string text;
  // With no skipped files the headline speaks of a problem in general; English picks singular or
  // plural by count, while Japanese states the count in both cases.
  if (count == 0) {
    text = japanese ? "ﾊﾞｯｸｱｯﾌﾟに問題がありました。\n" : "The backup ran into a problem.\n";
  } else if (japanese) {
    text = std::to_string(count) + " 個のﾌｧｲﾙをﾊﾞｯｸｱｯﾌﾟできませんでした。\n";
  } else {
    text = count == 1 ? "1 file was not backed up.\n"
                      : std::to_string(count) + " files were not backed up.\n";
  }
  for (const RunProblem& problem : report.problems) {
    text += "\n" + (japanese ? problem.japanese : problem.english) + "\n";
  }
  if (!report.damaged.empty()) {
    text += japanese ? "\n書庫 " + report.tested_archive +
                           " の次のﾌｧｲﾙは壊れていて、そこからは復元できません:\n"
                     : "\nThe archive " + report.tested_archive +
                           " holds damaged files; they cannot be restored from it:\n";
    // At most kNoticeFileLimit damaged members are named. When the archiver's list was cut, "and
    // perhaps more" replaces the hidden count, since that count would be too low.
    for (size_t i = 0; i < report.damaged.size() && i < kNoticeFileLimit; ++i) {
      text += report.damaged[i] + "\n";
    }
    const size_t hidden =
        report.damaged.size() > kNoticeFileLimit ? report.damaged.size() - kNoticeFileLimit : 0;
    if (hidden > 0 || report.damaged_cut) {
      const std::string more = std::to_string(hidden);
      text += japanese
                  ? (report.damaged_cut ? "ほかにもあるかもしれません\n" : "ほか " + more + " 個\n")
                  : (report.damaged_cut ? "and perhaps more\n" : "and " + more + " more\n");
    }
  }
  if (!report.record_error.empty()) text += "\n" + SettingsNotSavedText(report, japanese);
  // The blank line before the skipped list appears only when there is a list.
  if (count > 0) text += "\n";
  for (size_t i = 0; i < count && i < kNoticeFileLimit; ++i) {
    text += report.skipped[i].path + " - " + ReasonText(report.skipped[i], japanese) + "\n";
  }
  // Names beyond kNoticeFileLimit are summed up: three files over the limit add "and 3 more".
  if (count > kNoticeFileLimit) {
    const std::string more = std::to_string(count - kNoticeFileLimit);
    text += japanese ? "ほか " + more + " 個\n" : "and " + more + " more\n";
  }
  if (log_path.empty()) {
    text += "\n" + LogNotWrittenText(japanese);
  } else {
    text +=
        japanese ? "\n詳しくは記録ﾌｧｲﾙをご覧ください: " + log_path : "\nThe run log is " + log_path;
  }
  return text;
}

std::string MissingFolderNoticeText(const std::string& folder, bool japanese,
                                    const std::string& log_path) {
  // Builds the full text with "-" as a placeholder path, then cuts at its last blank line to drop
  // the closing part that names the log. Because "-" is not empty, the recursion stops after one
  // level.
  if (log_path.empty()) {
    // The log could not be written anywhere: the notice says so instead of naming a file.
    std::string text = MissingFolderNoticeText(folder, japanese, "-");
    text.resize(text.rfind("\n\n"));
    return text + "\n\n" + LogNotWrittenText(japanese);
  }
  if (folder.empty()) {
    if (japanese) {
      return "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞが設定されていません。TarvoCTR でﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞを選んでください。\n"
             "ﾊﾞｯｸｱｯﾌﾟはしていません。\n\n記録ﾌｧｲﾙ: " +
             log_path;
    }
    return "No backup folder is set. Choose one in TarvoCTR.\n"
           "Nothing was backed up.\n\nThe run log is " +
           log_path;
  }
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

// Joins the old log and the new lines, then keeps only the tail that fits `limit`, starting at a
// whole line.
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
  // Searching from size-2 skips the final '\n', so this finds the end of the line before the
  // newest; with none, the newest line starts at 0.
  const size_t last_line = log.rfind('\n', log.size() >= 2 ? log.size() - 2 : 0);
  const size_t newest = last_line == std::string::npos ? 0 : last_line + 1;
  if (from > newest) from = newest;
  return log.substr(from);
}

// A regular file takes the caller's reason; kOther and any unlisted kind give kNotRegularFile.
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
  // Writers of the log take turns (two runners of one folder, or a runner and the line of one
  // that found it busy); what a killed writer left is swept while no writer can be at work.
  const std::unique_ptr<platform::FileLock> lock = platform::FileLock::Acquire(path);
  // The lock is released when `lock` goes out of scope at return. If it cannot be taken, the write
  // still goes ahead, but leftovers are not swept.
  if (lock != nullptr) platform::RemoveAtomicWriteLeftovers(path);
  std::string existing;
  if (platform::KindOf(path) == platform::FileKind::kRegular) {
    // A log that exists but cannot be read is left alone rather than replaced by the new lines
    // alone.
    if (!platform::ReadWholeFile(path, existing)) return false;
  } else if (platform::KindOf(path) != platform::FileKind::kMissing) {
    // Something else took the log's name (a folder, a FIFO): it is neither read nor replaced.
    return false;
  }
  return platform::WriteFileAtomically(
             path, TrimmedLog(existing, platform::Utf8ToAnsi(lines), kRunLogLimit))
      .ok();
}

std::string WriteRunLog(const std::string& program_folder, const std::string& state_folder,
                        const std::string& lines) {
  // The program folder is tried first. Only when that write fails is the state folder created and
  // used, and the path actually written is returned.
  const std::string beside = platform::JoinPath(program_folder, kRunLogFileName);
  if (AppendToRunLog(beside, lines)) return beside;
  if (state_folder.empty() || !platform::CreateFolders(state_folder)) return {};
  const std::string own = platform::JoinPath(state_folder, kRunLogFileName);
  return AppendToRunLog(own, lines) ? own : std::string();
}

}  // namespace tarvo::runner
