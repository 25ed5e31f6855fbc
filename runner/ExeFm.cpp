#include "runner/ExeFm.h"

#include <cstdio>
#include <limits>

#include "runner/BoxAlone.h"
#include "runner/Placement.h"
#include "runner/RangeCheck.h"
#include "runner/Schedule.h"
#include "settings/BackupNames.h"
#include "settings/Keys.h"
#include "settings/SettingsReader.h"
#include "ui/Bitmap.h"

namespace tarvo::runner {
namespace {

constexpr int kBarHeight = 40;
constexpr int kNarrowWidth = 120;
constexpr int kWideWidth = 500;

}  // namespace

std::string InstanceLockFailureText(const std::string& program_folder, const std::string& reason) {
  bool english = false;
  try {
    const tarvo::IniFile ini(program_folder + keys::kSettingsFileName);
    english = SettingsReader(ini, schema::Program::kRunner).English();
  } catch (const std::exception&) {
    // A settings file that cannot be read leaves the interface's first language.
  }
  if (english) {
    return "TARVO cannot make sure that it runs only once, so it makes no backup now.\n" + reason;
  }
  return "TARVO の多重起動を防ぐロックを取得できないため、今回はバックアップを行いません。\n" +
         reason;
}

TMainF::TMainF(ui::Application& app, RunnerEnvironment environment)
    : ui::Form(app, "MainF"), environment_(std::move(environment)) {
  SetCaption("TARVO");
  SetBorderStyle(ui::BorderStyle::kNone);
  SetClientSize(kWideWidth, kBarHeight);
  SetColor(ui::kBlue);
  SetFont(ui::Font{});

  Image1.SetBounds(0, 0, kNarrowWidth, kBarHeight);
  Image1.SetAutoSize(true);
  Image1.SetCenter(true);
  Image1.SetPicture(ui::Bitmap::FromResource("RunnerBusy"));
  Image1.Hide();

  Image2.SetBounds(0, 0, kNarrowWidth, kBarHeight);
  Image2.SetAutoSize(true);
  Image2.SetCenter(true);
  Image2.SetPicture(ui::Bitmap::FromResource("RunnerIdle"));

  Info.SetPosition(128, 12);
  Info.SetTransparent(true);
  Info.SetAutoSize(true);

  Timer1.SetInterval(1000);
  Timer1.on_timer = [this](ui::Timer& sender) { Timer1Timer(sender); };

  on_create = [this](ui::Control& sender) { FormCreate(sender); };
  on_close = [this](ui::Control& sender, ui::CloseAction& action) { FormClose(sender, action); };
}

TMainF::~TMainF() = default;

void TMainF::FormCreate(ui::Control&) {
  // Until the settings are read, an end is an error (a range error stops the creation).
  exit_code_ = kExitError;
  SendToBack();
  app().SetTitle("TARVO");
  BackupDue = false;
  BackupStarted = false;
  ApplyIdleLook();
  FileList = std::make_unique<std::vector<std::string>>();
  const platform::Date today = environment_.today();
  TodayYear = CheckedWord(today.year);
  TodayMonth = CheckedWord(today.month);
  TodayDay = CheckedWord(today.day);
  report_ = RunReport{};
  report_.started = environment_.now();
  report_.started.date = today;
  IniFile = std::make_unique<tarvo::IniFile>(environment_.program_folder + keys::kSettingsFileName);
  ExeVersion = keys::kVersionText;
  ReadSettingsAndPlace();
  exit_code_ = kExitNothingDue;
}

// Every read in its order, since a range error stops the creation at the key that caused it
// and leaves the keys after it unread. Defaults and range rules are the runner's of the
// settings schema (settings/SettingsSchema.h).
void TMainF::ReadSettingsAndPlace() {
  const SettingsReader read(*IniFile, schema::Program::kRunner);
  // A file that holds none of the settings would read as all defaults: never due, silently.
  // It is reported at the first tick and never written.
  settings_not_understood_ = !read.Understood();
  CtrVersion = read.Read(schema::kTarvoCtr);
  BarLocation = read.Read(schema::kLocation);
  ShowInfoFlag = read.Read(schema::kShowInfo);

  WindowPosition stored;
  if (UsesStoredPosition(BarLocation)) {
    stored.top = read.Read(schema::kTop);
    stored.left = read.Read(schema::kLeft);
  }
  const ui::Size screen = app().ScreenSize();
  const WindowPosition place = PlaceWindow(BarLocation, screen.width, screen.height,
                                           client_size().width, client_size().height, stored);
  SetPosition(place.left, place.top);

  // The 16-bit keys: the reader refuses a value outside 0..65535 (SettingsRangeError).
  Schedule = static_cast<uint16_t>(read.Read(schema::kOption1));
  DelaySec = read.Read(schema::kDelay);
  SfxKind = read.Read(schema::kSfx);
  LastYear = static_cast<uint16_t>(read.Read(schema::kYear));
  LastMonth = static_cast<uint16_t>(read.Read(schema::kMonth));
  LastDay = static_cast<uint16_t>(read.Read(schema::kDay));
  FileCount = read.Read(schema::kNumber);
  LzhCount = static_cast<uint16_t>(read.Read(schema::kLzh));
  LzhNext = static_cast<uint16_t>(read.Read(schema::kLzhf));
  KeepAttr = static_cast<uint16_t>(read.Read(schema::kAttribute));
  ArchiveBase = read.Read(schema::kFileName);

  const CalendarDate last{LastYear, LastMonth, LastDay};
  const CalendarDate today{TodayYear, TodayMonth, TodayDay};
  if (LastDateInFuture(last, today)) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "the recorded date of the last run, %04d-%02d-%02d, lay in the future", LastYear,
                  LastMonth, LastDay);
    report_.notes.push_back(text);
  }
  if (environment_.back_up_now) {
    report_.notes.push_back(std::string("backed up on request (") + kBackUpNowSwitch +
                            "), whatever the schedule");
  }
  if (!settings_not_understood_ &&
      (BackupIsDue(Schedule, last, today) || environment_.back_up_now)) {
    BackupDue = true;
    ApplyDueLook();
  }

  // A drive stored bare ("D:") is its root, not the folder of D: the process happens to be in.
  BackupDir = platform::BareDriveAsRoot(read.Read(schema::kPath));
  if (!platform::FolderExists(BackupDir)) {
    // An unplugged drive must not pass for "nothing to do": the first tick says so, and the
    // date stays unrecorded so that the next log-on tries again.
    backup_folder_missing_ = BackupDue;
    BackupDue = false;
  }

  japanese_ui_ = read.Read(schema::kJapanese) < 1;
  if (!japanese_ui_) {
    ui::Font font = Info.font();
    font.name = "Arial";
    Info.SetFont(font);
  }
}

void TMainF::ApplyIdleLook() {
  Image1.Hide();
  Image2.Show();
  SetColor(ui::kWhite);
  ui::Font font = Info.font();
  font.color = ui::kBlack;
  Info.SetFont(font);
  SetClientSize(kNarrowWidth, kBarHeight);
}

void TMainF::ApplyDueLook() {
  Image1.Show();
  Image1.Repaint();
  Image2.Hide();
  SetColor(ui::kBlack);
  ui::Font font = Info.font();
  font.color = ui::kWhite;
  Info.SetFont(font);
  if (ShowInfoFlag >= 1) {
    SetClientWidth(kWideWidth);
    if (BarLocation == 0) {
      SetPosition(CentredOffset(app().ScreenSize().width, client_size().width), top());
    }
  }
}

void TMainF::SetStatus(const std::string& text) {
  Info.SetCaption(text);
  Info.Repaint();
}

void TMainF::Timer1Timer(ui::Timer&) {
  // A tick queued behind the one that closed the window finds nothing left to work on; one
  // inside a notice's modal loop leaves the window to the tick that showed it.
  if (closed() || notice_showing_) return;
  SendToBack();
  if (DelaySec > 0) SetStatus(kWaitText + std::to_string(DelaySec) + kWaitUnit);
  // Ticks inside a long backup keep counting down; stop at the bottom rather than wrap round
  // to a positive delay.
  if (DelaySec > std::numeric_limits<int32_t>::min()) --DelaySec;
  app().ProcessMessages();
  if (closed()) return;

  if (DelaySec < 0 && BackupDue && !BackupStarted) {
    ShowWindow();
    BringToFront();
    BackupStarted = true;
    try {
      RunBackup();
    } catch (const std::exception& error) {
      // The run record is not written, so the next start tries again. Nobody waits at an
      // unattended bar with nothing left to do: once the error has been seen, the runner ends.
      ShowBoxAlone(app(), BarAfterBox::kStayHidden, [&] { app().ShowException(error); });
      if (!closed()) Close();
      return;
    }
  }
  if (!BackupDue) {
    if (settings_not_understood_) {
      settings_not_understood_ = false;
      ReportSettingsNotUnderstood();
      if (closed()) return;
    }
    if (backup_folder_missing_) {
      backup_folder_missing_ = false;
      ReportMissingFolder();
      if (closed()) return;
    }
    // A notice has just put the bar out of sight for good: it is not flashed up only to close.
    if (!notice_shown_) {
      ShowWindow();
      BringToFront();
    }
    Close();
  }
}

void TMainF::RunBackup() {
  // An error that escapes the backups ends the run without its record: an error.
  exit_code_ = kExitError;
  report_.schedule = Schedule;
  // Copies that an earlier, interrupted run left half-made; a living writer holds its own.
  platform::RemoveStaleTemporaries(BackupDir, platform::kCopyTemporaryPrefix);

  // Only regular files (or links to them) are backed up; anything else named in the list is
  // reported, never opened. The entries 1 to FileCount are read in one pass; an empty (or
  // missing) entry names nothing and is passed over.
  for (std::string& path :
       SettingsReader(*IniFile, schema::Program::kRunner).ReadFileEntries(FileCount)) {
    if (path.empty()) continue;
    ++report_.listed;
    const platform::FileKind kind = platform::KindOf(path);
    if (kind == platform::FileKind::kRegular) {
      FileList->push_back(std::move(path));
    } else {
      NotBackedUp(path, ReasonForKind(kind, SkipReason::kMissing));
    }
  }
  FileCount = static_cast<int32_t>(FileList->size());

  if (LzhCount >= 1) {
    ArchiveBackup();
  } else {
    CopyBackup();
  }

  // The run record, in one write: the date never lands without its archive number. A record
  // that cannot be written (a program folder the user may not write) must not swallow the log
  // and the notice: the files are backed up, and the user learns what the lost record means for
  // the next runs.
  try {
    IniFile->Write({schema::Entry(schema::kYear, TodayYear),
                    schema::Entry(schema::kMonth, TodayMonth),
                    schema::Entry(schema::kDay, TodayDay), schema::Entry(schema::kLzhf, LzhNext),
                    schema::Entry(schema::kTop, top()), schema::Entry(schema::kLeft, left()),
                    schema::Entry(schema::kTarvoExe, ExeVersion),
                    schema::Entry(schema::kTarvoCtr, CtrVersion)});
  } catch (const std::exception& error) {
    report_.record_error = error.what();
    report_.program_folder = environment_.program_folder;
  }
  exit_code_ = !report_.record_error.empty() ? kExitError
               : HasTrouble(report_)         ? kExitNotAllBackedUp
                                             : kExitBackedUp;
  // Told after the record is written, while BackupDue still keeps the window open.
  ReportRun();
  BackupDue = false;
}

std::string TMainF::RunLogPath() const {
  return environment_.program_folder + kRunLogFileName;
}

void TMainF::NotBackedUp(const std::string& path, SkipReason reason, std::string detail) {
  report_.skipped.push_back({path, reason, std::move(detail)});
}

std::string TMainF::WriteLog(const std::string& lines) {
  return WriteRunLog(environment_.program_folder, environment_.state_folder, lines);
}

void TMainF::ReportRun() {
  const std::string log_path = WriteLog(RunLogLines(report_));
  const std::string notice = RunNoticeText(report_, japanese_ui_, log_path);
  if (notice.empty()) return;
  ShowNotice(notice);
}

void TMainF::ReportMissingFolder() {
  exit_code_ = kExitError;
  const std::string log_path = WriteLog(MissingFolderLogLine(report_.started, Schedule, BackupDir));
  ShowNotice(MissingFolderNoticeText(BackupDir, japanese_ui_, log_path));
}

void TMainF::ReportSettingsNotUnderstood() {
  std::string notice =
      SettingsReader(*IniFile, schema::Program::kRunner).NotUnderstoodText(!japanese_ui_);
  // As every notice of the runner, this one says when its log line was lost.
  if (!AppendToRunLog(RunLogPath(),
                      SettingsNotUnderstoodLogLine(report_.started, IniFile->path()))) {
    notice += "\n\n" + LogNotWrittenText(japanese_ui_);
  }
  ShowNotice(notice);
}

void TMainF::ShowNotice(const std::string& text) {
  // Each notice comes last in a run: the window closes once it is dismissed.
  notice_showing_ = true;
  notice_shown_ = true;
  ShowBoxAlone(app(), BarAfterBox::kStayHidden,
               [&] { app().MessageBox(ui::MessageKind::kWarning, text, "TARVO"); });
  notice_showing_ = false;
}

void TMainF::FormClose(ui::Control&, ui::CloseAction&) {
  Timer1.SetEnabled(false);
  IniFile.reset();
  FileList.reset();
}

}  // namespace tarvo::runner
