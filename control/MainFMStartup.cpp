// Start-up of the main window: FormCreate reads the settings file once and sets every control,
// or, when no file list is stored, puts the first-start defaults in place. Setting a check box or
// radio button from here raises its click handler, which stores the field; start-up relies on
// that cascade, so the order of the steps below matters.
//
// Stored values outside what the window's fields can hold never stop loading. Each key takes the
// course that keeps closest to what the user meant, and loading always ends with FileCount equal
// to the number of entries of FN:
//   Delay      outside -32768..32767: clamped into 0..60, the delays the page offers (a huge
//              delay was meant as "long", a hugely negative one as "none").
//   Attribute  outside 0..65535: clamped (a negative value reads as 0, attributes cleared; a
//              larger one as "keep", like any value above 0).
//   Japanese   outside 0..65535: clamped (negative: Japanese; larger: English, like any value
//              but 0).
//   MAX        below 1: the designed maximum 7, since a scroll bar whose maximum lies below its
//              minimum 1 offers no archive count at all.
// Values inside those ranges are kept as read even where the pages offer less (a Delay of 100
// is shown and saved as 100), as are out-of-range Option1 and SFX values.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/MainFM.h"
#include "control/MissingFm.h"
#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"

namespace tarvo::control {
namespace {

constexpr int32_t kDelayOffered = 60;
constexpr int32_t kDesignedMax = 7;

int32_t ReadDelay(const IniFile& ini) {
  const int32_t value = ini.ReadInteger(keys::kOption, keys::kDelay, 0);
  if (value < INT16_MIN || value > INT16_MAX) return std::clamp(value, 0, kDelayOffered);
  return value;
}

uint16_t ReadUnsigned16(const IniFile& ini, const char* key) {
  const int32_t value = ini.ReadInteger(keys::kOption, key, 0);
  return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, UINT16_MAX));
}

int32_t ReadMax(const IniFile& ini) {
  const int32_t value = ini.ReadInteger(keys::kOption, keys::kMax, kDesignedMax);
  return value < 1 ? kDesignedMax : value;
}

}  // namespace

void TMainF::ApplyArchiverHint(bool english) {
  // Nothing is said before start-up has looked for the library: the window as designed must not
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

  ExeVersion = ini.ReadString(keys::kVersion, keys::kTarvoExe, "");
  CtrVersion = keys::kVersionText;

  DelaySec = ReadDelay(ini);
  DSec.SetCaption(std::to_string(DelaySec));
  DScr.SetPos(std::clamp(DelaySec, DScr.min(), DScr.max()));

  BarLocation = ini.ReadInteger(keys::kForm, keys::kLocation, 0);
  if (BarLocation == 0) {
    RB_Center.SetChecked(true);
  } else {
    RB_LeftTop.SetChecked(true);  // its handler stores 1, whatever was read
  }

  ShowInfoFlag = ini.ReadInteger(keys::kOption, keys::kShowInfo, 0);
  if (ShowInfoFlag < 1) CInfo.SetChecked(false);  // its handler stores 0

  FileCount = ini.ReadInteger(keys::kFiles, keys::kNumber, 0);

  KeepAttr = ReadUnsigned16(ini, keys::kAttribute);
  if (KeepAttr > 0) FA.SetChecked(true);

  EnglishUi = ReadUnsigned16(ini, keys::kJapanese);
  if (EnglishUi != 0) {
    K3.SetChecked(true);
    K3Click();
  }

  if (FileCount >= 1) {
    LoadStoredSettings(ini);
  } else {
    LoadFirstStartDefaults();
  }

  // The stored count only chose between the two branches; skipped entries are not counted.
  FileCount = FN.count();
}

void TMainF::LoadStoredSettings(const IniFile& ini) {
  // The entries 1 to FileCount, read in one pass; a missing key would read as "ERROR!", which
  // names no file, and is skipped. A file that is not there now (its drive unplugged, moved
  // away) keeps its place unless the user chooses otherwise below; a folder or anything else
  // that is no file is left out, as the runner could not back it up.
  std::vector<std::string> listed;
  std::vector<std::string> missing_files;
  for (std::string& entry :
       ini.ReadNumberedStrings(keys::kFiles, keys::kFileEntryPrefix, FileCount)) {
    if (platform::FileExists(entry)) {
      listed.push_back(std::move(entry));
    } else if (!entry.empty() && !platform::PathExists(entry)) {
      missing_files.push_back(entry);
      listed.push_back(std::move(entry));
    }
  }
  FN.AddItems(listed);  // one update of the list, however long

  // With no folder stored, the root of C: or, where there is none, this program's folder. A
  // stored folder stays what the user chose, there or not; start-up asks below when it is not.
  std::string missing_folder;
  BackupDir = ini.ReadString(keys::kBackup, keys::kPath, "");
  if (BackupDir.empty()) {
    BackupDir = "C:\\";
    if (!platform::FolderExists(BackupDir)) BackupDir = ProgramFolderWithoutSeparator();
  } else if (!platform::FolderExists(BackupDir)) {
    missing_folder = BackupDir;
  }
  BDirPath.SetText(BackupDir);
  BDirPath.SetHint(BackupDir);

  Schedule = ini.ReadInteger(keys::kOption, keys::kOption1, 1);
  LzhCount = ini.ReadInteger(keys::kOption, keys::kLzh, 2);
  SfxKind = ini.ReadInteger(keys::kOption, keys::kSfx, 0);
  LZHFile.SetText(ini.ReadString(keys::kBackup, keys::kFileName, "TARVO"));
  FNS.SetMax(ReadMax(ini));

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
    case 1:
      RB1.SetChecked(true);
      break;
    case 2:
      RB2.SetChecked(true);
      break;
    case 3:
      RB3.SetChecked(true);
      break;
    case 4:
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
  Schedule = 2;  // RB2 is selected from the design
}

std::string TMainF::ProgramFolderWithoutSeparator() const {
  std::string folder = env_.program_folder;
  if (!folder.empty() && folder.back() == platform::kPathSeparator) folder.pop_back();
  return folder;
}

}  // namespace tarvo::control
