// Closing is saving: FormCloseQuery refuses a backup folder or a file list the runner could not
// work with, telling the user every reason at once, and FormClose writes every setting of this
// program into the settings file, leaving the runner's own keys (its run date, next archive
// number and window position) as the runner stored them.
#include <string>

#include "control/MainFM.h"
#include "control/TextCase.h"
#include "platform/Platform.h"
#include "settings/BackupNames.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/SettingsSchema.h"

namespace tarvo::control {
namespace {

struct CloseMessage {
  const char* japanese;
  const char* english;
};

constexpr CloseMessage kWindowsDirectory{"ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞを変更してください",
                                         "Please change BACK UP FOLDER."};
constexpr CloseMessage kNoFolder{"ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞが存在しません", "BACK UP FOLDER is not exist."};
constexpr CloseMessage kFileInFolder{"別のﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞを指定してください",
                                     "Please change BACK UP FOLDER."};
constexpr CloseMessage kSameName{"同名のﾌｧｲﾙがあります。", "There are files in same name."};
constexpr CloseMessage kReservedName{
    "書庫や設定ﾌｧｲﾙと同じ名前のﾌｧｲﾙがあります。",
    "There are files with the name of an archive or settings file."};
constexpr CloseMessage kArchiveName{"書庫のﾌｧｲﾙ名を変更してください",
                                    "Please change the archive file name."};

// The names the runner keeps for itself: a listed file of such a name would overwrite an
// archive (or, in the program folder, the settings file or the run log) in the backup folder,
// and an archive name that leaves the folder would write archives elsewhere. Each message once.
template <typename Refuse>
void CheckBackupNames(const std::vector<std::string>& entries, int count, const std::string& base,
                      int32_t lzh_count, bool backup_is_program_folder, const Refuse& refuse) {
  for (int i = 0; i < count && i < static_cast<int>(entries.size()); ++i) {
    if (IsReservedBackupName(platform::FileNamePart(entries[i]), base, backup_is_program_folder)) {
      refuse(kReservedName);
      break;
    }
  }
  if (lzh_count >= 1 && !ArchiveBaseStaysInFolder(base)) refuse(kArchiveName);
}

// The caption of the standard warning dialog.
constexpr char kWarningCaption[] = "Warning";

// The folder as stored: without its trailing separator, a drive's root too ("D:\" is stored
// "D:", which both programs read as that root), except "/" alone, which without it would name
// no folder at all.
std::string StoredFolder(const std::string& folder) {
  if (folder.size() < 2 || folder.back() != platform::kPathSeparator) return folder;
  return folder.substr(0, folder.size() - 1);
}

}  // namespace

void TMainF::EndBClick() {
  Exit1Click();
}

void TMainF::Exit1Click() {
  Close();
}

void TMainF::FormCloseQuery(bool& can_close) {
  // `about` goes on the lines below the message: the files the message speaks of.
  const auto refuse = [&](const CloseMessage& message, const std::string& about = {}) {
    can_close = false;
    std::string text = EnglishUi == 0 ? message.japanese : message.english;
    if (!about.empty()) text += "\n" + about;
    app().MessageBox(ui::MessageKind::kWarning, text, kWarningCaption);
  };
  const std::string folder = BDirPath.text();

  // Every check runs, so one attempt tells the user every reason.
  if (SameTextIgnoringCase(folder, WinDirBuf)) refuse(kWindowsDirectory);

  // A folder the user chose at start-up to keep while it was missing passes (its drive may be
  // unplugged for now); any other folder must exist.
  const bool kept_missing =
      !KeptMissingFolder.empty() && platform::SameFile(folder, KeptMissingFolder);
  if (!kept_missing && !platform::FolderExists(folder)) refuse(kNoFolder);

  // A copy would overwrite its own source. Exact comparison, case included: a file in a
  // subfolder of the backup folder is fine.
  bool inside_found = false;
  const std::string folder_with_separator = folder + platform::kPathSeparator;
  for (int i = 0; i < FileCount && i < FN.count(); ++i) {
    const std::string entry_folder = platform::FolderPart(FN.items()[i]);
    if (entry_folder == folder || entry_folder == folder_with_separator) {
      if (!inside_found) refuse(kFileInFolder, FN.items()[i]);
      inside_found = true;
    }
  }

  // Copies are named after the source's name part, so two equal names would overwrite each
  // other in the backup folder, whatever folders they come from.
  if (FileCount >= 2) {
    std::vector<std::string> names;
    for (int i = 0; i < FileCount && i < FN.count(); ++i) {
      names.push_back(UpperCaseText(platform::FileNamePart(FN.items()[i])));
    }
    bool same_found = false;
    for (size_t i = 0; i + 1 < names.size() && !same_found; ++i) {
      for (size_t j = i + 1; j < names.size(); ++j) {
        if (names[i] == names[j]) {
          refuse(kSameName, FN.items()[i] + "\n" + FN.items()[j]);
          same_found = true;
          break;
        }
      }
    }
  }

  // Judged by identity, as the runner judges it: any spelling of the program folder is it.
  CheckBackupNames(FN.items(), FileCount, LZHFile.text(), LzhCount,
                   platform::SameFile(folder, env_.program_folder), refuse);
}

void TMainF::FormClose(ui::CloseAction& /*action*/) {
  if (keep_settings_file_) {
    if (env_.quit_help) env_.quit_help(app().help_file());
    return;
  }
  // Every setting in one crash-safe replacement of the file: a failure (it throws, and the
  // error names the file) or a crash leaves the file as it was, never half of the new settings.
  std::vector<IniEntry> entries;
  entries.reserve(static_cast<size_t>(FN.count()) + 16);
  entries.push_back(schema::Entry(schema::kNumber, FileCount));
  // Entries above FileCount from a longer list stay; readers go by Number.
  for (int i = 1; i <= FileCount && i <= FN.count(); ++i) {
    entries.push_back(schema::FileEntry(i, FN.items()[i - 1]));
  }
  const std::string folder = StoredFolder(BDirPath.text());
  if (folder != BDirPath.text()) BDirPath.SetText(folder);
  entries.push_back(schema::Entry(schema::kPath, folder));
  entries.push_back(schema::Entry(schema::kFileName, LZHFile.text()));
  entries.push_back(schema::Entry(schema::kOption1, Schedule));
  entries.push_back(schema::Entry(schema::kLzh, LzhCount));
  entries.push_back(schema::Entry(schema::kAttribute, KeepAttr));
  entries.push_back(schema::Entry(schema::kJapanese, EnglishUi));
  entries.push_back(schema::Entry(schema::kDelay, DelaySec));
  entries.push_back(schema::Entry(schema::kSfx, SfxKind));
  entries.push_back(schema::Entry(schema::kMax, FNS.max()));
  entries.push_back(schema::Entry(schema::kTarvoExe, ExeVersion));
  entries.push_back(schema::Entry(schema::kTarvoCtr, CtrVersion));
  entries.push_back(schema::Entry(schema::kLocation, BarLocation));
  entries.push_back(schema::Entry(schema::kShowInfo, ShowInfoFlag));
  IniFile(SettingsPathForSave()).Write(entries);

  if (env_.quit_help) env_.quit_help(app().help_file());
}

}  // namespace tarvo::control
