// ExeFm: TMainF, the runner's one window, a thin bar that holds the whole run. Its creation
// handler reads the settings file and decides whether a backup is due; its one-second timer
// counts the start delay down, starts the backup once and closes the window, which ends the
// program. The copy and archive backups are members too (ExeFmBackup.cpp), since they report on
// the window's status line and work on its state.
//
// The state fields keep the system's names and widths: 16-bit fields read from the settings
// file are range-checked (RangeCheck.h) when assigned.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "runner/RunReport.h"
#include "settings/IniFile.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace tarvo::runner {

// What the window takes from its surroundings. The program uses the defaults; tests put the
// settings file into a folder of their own and choose the day.
struct RunnerEnvironment {
  // The folder of the runner's executable, ending in the separator: the settings file lies
  // there, and the archiver may leave a converted archive there.
  std::string program_folder = platform::ProgramFolder();
  std::function<platform::Date()> today = platform::LocalDate;
  // The time stamp of the run's log lines.
  std::function<platform::DateTime()> now = platform::LocalDateTime;
  // Back up now whatever the schedule says (the switch kBackUpNowSwitch).
  bool back_up_now = false;
  // Where the run log goes when the program folder cannot be written.
  std::string state_folder = platform::UserStateFolder();
};

// The runner's command-line switch that backs up now, whatever the schedule.
inline constexpr char kBackUpNowSwitch[] = "--now";

// The runner's exit codes, for scripts.
enum RunnerExit : int {
  kExitBackedUp = 0,        // a backup ran and every listed file was backed up, as asked
  kExitError = 1,           // no backup, or its record not saved: an error the user was shown
  kExitNotAllBackedUp = 2,  // a backup ran, but some files or the archive are not as asked
  kExitNothingDue = 3,      // the schedule had nothing due
  kExitAnotherRunner = 4,   // another runner of this program folder was at work
};

// The status texts, the same in both interface languages.
inline constexpr char kWaitText[] = "Please wait ...       ";
inline constexpr char kWaitUnit[] = " sec";
inline constexpr char kCopyText[] = "[copy] ";
inline constexpr char kArchiveText[] = "[archive] ";

// How long the copy backup waits for a source that another program holds open: it tests every
// kInUsePauseMs and gives up after kInUseTests tests (about a minute), keeping the previous copy.
inline constexpr int kInUsePauseMs = 100;
inline constexpr int kInUseTests = 600;

// The message of a runner that could not take its single-instance lock for `reason` (not because
// another runner holds it), in the language the settings file in `program_folder` chooses.
std::string InstanceLockFailureText(const std::string& program_folder, const std::string& reason);

class TMainF : public ui::Form {
 public:
  explicit TMainF(ui::Application& app, RunnerEnvironment environment = {});
  ~TMainF() override;

  // Components.
  ui::Image Image1{this, "Image1"};   // the name, cyan on black: a backup is due
  ui::Image Image2{this, "Image2"};   // the name, blue on white: nothing is due
  ui::Label Info{this, "Info"};       // the status line
  ui::Timer Timer1{*this, "Timer1"};  // one tick a second: the delay's count-down, then the run

  // Events.
  void FormCreate(ui::Control& sender);
  void Timer1Timer(ui::Timer& sender);
  void FormClose(ui::Control& sender, ui::CloseAction& action);

  // Called once, by the tick at which the delay has run out. Files that end the run without a
  // fresh backup are written to the run log and named in one notice after the run record.
  void RunBackup();
  // Copies every file of FileList into BackupDir, each through a temporary file that replaces
  // the old copy only once it is complete. A file that cannot or must not be copied keeps its
  // previous copy and is noted in the run's report.
  void CopyBackup();
  // Copies, then adds this run's copies to the archive numbered LzhNext, converts it when
  // SfxKind asks, removes the copies that were archived, and advances LzhNext. An older copy
  // of a file that got no fresh one is never added as if it were this run's.
  void ArchiveBackup();

  // What this run left without a backup so far.
  const RunReport& report() const { return report_; }
  // The run log beside the programs.
  std::string RunLogPath() const;
  // What the process ends with (RunnerExit): kExitError until the creation has read the
  // settings, then decided by what became of the run.
  int ExitCode() const { return exit_code_; }

  // State, in the system's order.
  bool BackupDue = false;      // the schedule says a backup is due this start
  bool BackupStarted = false;  // RunBackup has begun: later ticks start nothing
  std::unique_ptr<std::vector<std::string>> FileList;  // the files to back up, as listed
  uint16_t Schedule = 0;                    // 1 every start, 2 daily, 3 weekly, 4 monthly
  uint16_t LzhCount = 0;                    // 0 plain copies; n >= 1 archives numbered 1 to n
  uint16_t LzhNext = 0;                     // the number of the archive this run writes
  uint16_t KeepAttr = 0;                    // non-zero: the copies keep the files' attributes
  std::string BackupDir;                    // the backup folder
  int32_t FileCount = 0;                    // the number of entries of FileList
  std::unique_ptr<tarvo::IniFile> IniFile;  // the settings file beside the program
  int32_t DelaySec = 0;                     // seconds left before the run; counted down by Timer1
  int32_t SfxKind = 0;      // 0 plain archive, 1 self-extracting for Windows, 2 for DOS
  std::string ArchiveBase;  // the archives' name stem ("TARVO")
  uint16_t TodayYear = 0, TodayMonth = 0, TodayDay = 0;  // the local date at start-up
  uint16_t LastYear = 0, LastMonth = 0, LastDay = 0;     // the date of the last run
  std::string CtrVersion;    // the settings program's version, as it wrote it
  std::string ExeVersion;    // this program's version, written back after a run
  int32_t BarLocation = 0;   // 0 screen centre, 1 top left (otherwise the stored place)
  int32_t ShowInfoFlag = 0;  // >= 1: the status line shows

 private:
  // What became of one file in the copy stage.
  enum class CopyOutcome {
    kCopied,   // a fresh copy replaced the target
    kOwnCopy,  // the file lies in the backup folder itself: it is its own copy
    kFailed,   // no fresh copy; the previous copy, if any, is as it was (noted in report_)
  };

  void ApplyIdleLook();
  void ApplyDueLook();
  void ReadSettingsAndPlace();
  void SetStatus(const std::string& text);
  // BackupDir, the separator and `name`.
  std::string InBackupDir(const std::string& name) const;
  // The identities of every listed file: the files the backups must never overwrite or delete.
  std::vector<platform::FileId> ListedFileIds() const;
  bool IsListedFile(const std::string& path, const std::vector<platform::FileId>& listed) const;
  // Copies every listed file but those marked in `skip` (already noted in report_).
  std::vector<CopyOutcome> CopyFiles(const std::vector<bool>& skip = {});
  CopyOutcome CopyOneFile(const std::string& source, const std::string& target,
                          const std::vector<platform::FileId>& listed);
  bool WaitUntilFree(const std::string& source);
  void NotBackedUp(const std::string& path, SkipReason reason, std::string detail = {});
  // Tests the archive at `archive_path` (quoted as `archive`) once, through the archiver's `t`,
  // and notes its damaged members in report_.
  void TestArchive(const std::string& archive_path, const std::string& archive);
  // The run log's lines go beside the programs or, failing that, to the user's state folder:
  // the path written, or "".
  std::string WriteLog(const std::string& lines);
  // Writes the run's lines to the log and, when files were left without a backup, shows the
  // notice.
  void ReportRun();
  // A due run that found no backup folder: a log line and a notice of its own.
  void ReportMissingFolder();
  // A settings file that holds none of the settings: a log line and a notice; nothing written.
  void ReportSettingsNotUnderstood();
  // One of the notices above, captioned "TARVO", with the bar out of sight (runner/BoxAlone.h).
  void ShowNotice(const std::string& text);
  // Puts the converted archive of `stem` into the backup folder, replacing an older one, and
  // clears it out of the program folder; true when a fresh one lies in the backup folder.
  // `stale` is the identity of a leftover in the program folder that the run could not
  // remove before the conversion: such a file is never placed.
  bool PlaceSelfExtractor(const std::string& stem, bool converted,
                          const std::optional<platform::FileId>& stale);

  RunnerEnvironment environment_;
  RunReport report_;
  // The Japanese interface (the `Japanese` setting is 0): the notices follow it.
  bool japanese_ui_ = true;
  // The run was due, but its backup folder is missing: told once, at the first tick.
  bool backup_folder_missing_ = false;
  // The settings file holds none of the settings (settings/SettingsReader.h): never due, told
  // once, at the first tick.
  bool settings_not_understood_ = false;
  // A notice is up; ticks inside its modal loop close nothing.
  bool notice_showing_ = false;
  // A notice was shown: the bar stays hidden until the window closes.
  bool notice_shown_ = false;
  // The backup folder is the program folder, where the settings file and the run log lie: no
  // copy may take their names. Judged when the copies start.
  bool backup_is_program_folder_ = false;
  int exit_code_ = kExitError;
};

}  // namespace tarvo::runner
