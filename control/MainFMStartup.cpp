// Start-up of the main window: FormCreate reads the settings file once and sets every control,
// or, when no file list is stored, puts the first-start defaults in place. Setting a check box or
// radio button from here raises its click handler, which stores the field; start-up relies on
// that cascade, so the order of the steps below matters.
//
// Stored values outside what the window's fields can hold never stop loading: each key's
// default and its rule for such a value (clamped, replaced by its default, or kept as read)
// are the settings program's of the settings schema (settings/SettingsSchema.h). Loading always
// ends with FileCount equal to the number of entries of FN.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/MainFM.h"
#include "control/MissingFm.h"
#include "control/OptionValues.h"
#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/SettingsReader.h"

namespace tarvo::control {
void TMainF::ApplyArchiverHint(bool english) {
  // Nothing is said before start-up has looked for the library: the window must not
  // claim it missing while it lies beside the program.
  if (ArchiverFound || !archiver_searched_) {
    LZHCB.SetHint("");
    LZHCB.SetShowHint(false);
    return;
  }
  const std::string& name = env_.archiver_library_name;
  LZHCB.SetHint(english ? "Not available: " + name +
                              " was found neither in the program folder nor in the system's "
                              "library folder."
                        : name + " がプログラムのフォルダにもシステムのライブラリフォルダにも" +
                              "見つからないため、使えません。");
  LZHCB.SetShowHint(true);
}

void TMainF::FormCreate() {
  const std::string link_path = StartupLinkPath();
  SetAcceptFiles(true);
  // Registered already only when the entry starts this folder's runner: an entry left by a
  // moved or deleted program folder, or one of another folder, is offered to be replaced.
  if (StartupEntryStartsThisRunner(link_path)) {
    STS.Hide();
    STSet.Hide();
  }
  PageControl1.SetActivePage(&TabSheet0);
  FileCount = 0;

  // The archiver is looked for where the runner loads it from, by the same search.
  ArchiverFound = !platform::FindLibrary(env_.archiver_library_name, env_.library_folders).empty();
  archiver_searched_ = true;
  if (ArchiverFound) LZHCB.SetEnabled(true);
  ApplyArchiverHint(EnglishUi != 0);
  ApplyStartupHint(EnglishUi != 0);
  WinDirBuf = env_.windows_dir;

  const IniFile ini(SettingsPathForLoad());
  const SettingsReader read(ini, schema::Program::kControl);
  // A file that holds none of the settings would load as the first-start defaults, and the
  // next save would replace it with them: the user decides. No leaves it untouched: nothing
  // is saved, and the program ends.
  if (!read.Understood() &&
      !app().AskYesNo(read.NotUnderstoodText(read.English()), "TARVO Control")) {
    keep_settings_file_ = true;
    app().Terminate();
  }

  ExeVersion = read.Read(schema::kTarvoExe);
  CtrVersion = keys::kVersionText;

  DelaySec = read.Read(schema::kDelay);
  DSec.SetCaption(std::to_string(DelaySec));
  DScr.SetPos(std::clamp(DelaySec, DScr.min(), DScr.max()));

  BarLocation = read.Read(schema::kLocation);
  if (BarLocation == 0) {
    RB_Center.SetChecked(true);
  } else {
    RB_LeftTop.SetChecked(true);  // its handler stores 1, whatever was read
  }

  ShowInfoFlag = read.Read(schema::kShowInfo);
  if (ShowInfoFlag < 1) CInfo.SetChecked(false);  // its handler stores 0

  FileCount = read.Read(schema::kNumber);

  KeepAttr = static_cast<uint16_t>(read.Read(schema::kAttribute));
  if (KeepAttr > 0) FA.SetChecked(true);

  EnglishUi = static_cast<uint16_t>(read.Read(schema::kJapanese));
  if (EnglishUi != 0) {
    K3.SetChecked(true);
    K3Click();
  }

  if (FileCount >= 1) {
    LoadStoredSettings(read);
  } else {
    LoadFirstStartDefaults();
  }

  // The stored count only chose between the two branches; skipped entries are not counted.
  FileCount = FN.count();
}

void TMainF::LoadStoredSettings(const SettingsReader& read) {
  // The entries 1 to FileCount, read in one pass; a missing key names no file and is skipped. A
  // file that is not there now (its drive unplugged, moved away) keeps its place unless the user
  // chooses otherwise below; a folder or anything else that is no file is left out, as the
  // runner could not back it up.
  std::vector<std::string> listed;
  std::vector<std::string> missing_files;
  for (std::string& entry : read.ReadFileEntries(FileCount)) {
    if (platform::FileExists(entry)) {
      listed.push_back(std::move(entry));
    } else if (!entry.empty() && !platform::PathExists(entry)) {
      missing_files.push_back(entry);
      listed.push_back(std::move(entry));
    }
  }
  FN.AddItems(listed);  // one update of the list, however long

  // With no folder stored, the default (the root of C:) or, where there is none, this program's
  // folder. A stored folder stays what the user chose, there or not; start-up asks below when it
  // is not.
  std::string missing_folder;
  BackupDir = read.Read(schema::kPath);
  if (!platform::FolderExists(BackupDir)) {
    if (BackupDir == schema::kPath.control_default) {
      BackupDir = ProgramFolderWithoutSeparator();
    } else {
      missing_folder = BackupDir;
    }
  }
  BDirPath.SetText(BackupDir);
  BDirPath.SetHint(BackupDir);

  Schedule = read.Read(schema::kOption1);
  LzhCount = read.Read(schema::kLzh);
  SfxKind = read.Read(schema::kSfx);
  LZHFile.SetText(read.Read(schema::kFileName));
  FNS.SetMax(read.Read(schema::kMax));

  switch (SfxKind) {
    case 0:
      WinSFX.SetChecked(false);
      DosSFX.SetChecked(false);
      break;
    case 1:
      WinSFX.SetChecked(true);
      DosSFX.SetChecked(false);
      break;
    case 2:
      WinSFX.SetChecked(false);
      DosSFX.SetChecked(true);
      break;
    default:
      break;  // shown by neither box, saved back as read
  }

  switch (Schedule) {
    case kScheduleEveryStart:
      RB1.SetChecked(true);
      break;
    case kScheduleDaily:
      RB2.SetChecked(true);
      break;
    case kScheduleWeekly:
      RB3.SetChecked(true);
      break;
    case kScheduleMonthly:
      RB4.SetChecked(true);
      break;
    default:
      break;  // RB2 stays selected while Schedule keeps the stored value
  }

  // Shown also when the archiver is missing: the box then stays ticked but disabled.
  if (LzhCount >= 1) {
    FNX.SetCaption(std::to_string(LzhCount));
    FNS.SetPos(std::clamp(LzhCount, FNS.min(), FNS.max()));
    LZHCB.SetChecked(true);
  }

  if (!missing_folder.empty() || !missing_files.empty()) {
    AskAboutMissing(missing_folder, missing_files);
  }
}

void TMainF::AskAboutMissing(const std::string& folder, const std::vector<std::string>& files) {
  auto box = std::make_unique<TMissingBox>(app(), EnglishUi != 0, folder, files);
  box->Realize();
  box->DoCreate();
  box->ShowModal();
  if (!box->ReplaceChosen()) {
    // Kept as stored: the runner reports what is missing at each run until the drive is back
    // or the user changes the settings.
    KeptMissingFolder = folder;
    return;
  }
  if (!folder.empty()) {
    BackupDir = ProgramFolderWithoutSeparator();
    BDirPath.SetText(BackupDir);
    BDirPath.SetHint(BackupDir);
  }
  for (const std::string& file : files) {
    const std::vector<std::string>& items = FN.items();
    const auto at = std::find(items.begin(), items.end(), file);
    if (at != items.end()) FN.DeleteItem(static_cast<int>(at - items.begin()));
  }
}

void TMainF::LoadFirstStartDefaults() {
  WinDirBuf = env_.windows_dir;
  std::vector<std::string> listed;
  for (const std::string& file : env_.default_files) {
    if (platform::FileExists(file)) listed.push_back(file);
  }
  FN.AddItems(listed);
  BackupDir = ProgramFolderWithoutSeparator();
  BDirPath.SetText(BackupDir);
  Schedule = schema::kFirstStartSchedule;  // RB2, selected when the window is built
}

std::string TMainF::ProgramFolderWithoutSeparator() const {
  std::string folder = env_.program_folder;
  if (!folder.empty() && folder.back() == platform::kPathSeparator) folder.pop_back();
  return folder;
}

}  // namespace tarvo::control
