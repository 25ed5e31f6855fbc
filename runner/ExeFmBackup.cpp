// The two backups of TMainF: plain copies, and numbered archives made from them.
#include <algorithm>
#include <optional>

#include "runner/ArchiveCommands.h"
#include "runner/ExeFm.h"
#include "runner/Lhacall.h"
#include "settings/BackupNames.h"

namespace tarvo::runner {
namespace {

void ClearBackupAttributes(const std::string& path) {
  if (const std::optional<uint32_t> attributes = platform::GetAttributes(path)) {
    platform::SetAttributes(path, *attributes & ~platform::kBackupAttributeMask);
  }
}

// Deletes a file even when it is read-only, hidden or system.
void ForceDelete(const std::string& path) {
  ClearBackupAttributes(path);
  platform::DeleteFile(path);
}

std::string Counter(int32_t i, int32_t count, const std::string& path) {
  return std::to_string(i) + "/" + std::to_string(count) + " - " + platform::FileNamePart(path);
}

}  // namespace

std::string TMainF::InBackupDir(const std::string& name) const {
  // A root ("/", "C:\") is stored with its separator, any other folder without.
  return platform::JoinPath(BackupDir, name);
}

std::vector<platform::FileId> TMainF::ListedFileIds() const {
  std::vector<platform::FileId> ids;
  for (const std::string& listed : *FileList) {
    if (const std::optional<platform::FileId> id = platform::IdentityOf(listed)) ids.push_back(*id);
  }
  return ids;
}

// A path that does not exist is no listed file: the list holds only files that existed.
bool TMainF::IsListedFile(const std::string& path,
                          const std::vector<platform::FileId>& listed) const {
  const std::optional<platform::FileId> id = platform::IdentityOf(path);
  return id && std::find(listed.begin(), listed.end(), *id) != listed.end();
}

void TMainF::CopyBackup() {
  report_.mode = "copy";
  CopyFiles();
}

std::vector<TMainF::CopyOutcome> TMainF::CopyFiles() {
  std::vector<CopyOutcome> outcomes;
  const int32_t count = std::min<int32_t>(FileCount, static_cast<int32_t>(FileList->size()));
  const std::vector<platform::FileId> listed = ListedFileIds();
  for (int32_t i = 1; i <= count; ++i) {
    const std::string& source = (*FileList)[i - 1];
    SetStatus(kCopyText + Counter(i, FileCount, source));
    outcomes.push_back(CopyOneFile(source, InBackupDir(platform::FileNamePart(source)), listed));
  }
  return outcomes;
}

TMainF::CopyOutcome TMainF::CopyOneFile(const std::string& source, const std::string& target,
                                        const std::vector<platform::FileId>& listed) {
  // A copy under the name of an archive, the settings file or the log would overwrite it, and
  // the clean-up of copies would then delete it.
  if (IsReservedBackupName(platform::FileNamePart(source), ArchiveBase)) {
    NotBackedUp(source, SkipReason::kReservedName);
    return CopyOutcome::kFailed;
  }
  // Judged by the file system, so no spelling of the path (.., links, letter case where the
  // system keeps it apart) takes a file for its own copy or hides that it is one.
  if (platform::SameFile(source, target)) return CopyOutcome::kOwnCopy;
  // Another listed file that lies in the backup folder under this name is never overwritten.
  if (IsListedFile(target, listed)) {
    NotBackedUp(source, SkipReason::kNameTaken);
    return CopyOutcome::kFailed;
  }
  if (platform::KindOf(target) == platform::FileKind::kFolder) {
    NotBackedUp(source, SkipReason::kTargetIsFolder);
    return CopyOutcome::kFailed;
  }
  if (!WaitUntilFree(source)) {
    // Still there and a file: held open all the while; otherwise it went or changed kind.
    NotBackedUp(source, ReasonForKind(platform::KindOf(source), SkipReason::kInUse));
    return CopyOutcome::kFailed;
  }
  // The old copy is replaced only by a complete new one, read-only or not: a copy that fails
  // half-way (source gone, disk full, folder gone) leaves the old copy as it was.
  if (!platform::ReplaceWithCopy(source, target, KeepAttr == 0)) {
    NotBackedUp(source, SkipReason::kCopyFailed, platform::LastErrorText());
    return CopyOutcome::kFailed;
  }
  return CopyOutcome::kCopied;
}

bool TMainF::WaitUntilFree(const std::string& source) {
  for (int test = 1; platform::FileInUse(source); ++test) {
    // Only a regular file can come free: anything else (gone since the list was built, or
    // swapped for a FIFO or a device) is not waited for. One that another program keeps open
    // is given up after about a minute, so the other files still get their backup.
    if (test >= kInUseTests || platform::KindOf(source) != platform::FileKind::kRegular) {
      return false;
    }
    app().Wait(kInUsePauseMs);
  }
  return true;
}

void TMainF::ArchiveBackup() {
  if (!ArchiveBaseStaysInFolder(ArchiveBase)) {
    // Archives named "../x" would be written outside the backup folder. The plain copies are
    // this run's backup instead; no number is used up.
    CopyBackup();
    report_.run_problem =
        "archive name \"" + ArchiveBase + "\" refused: it leaves the backup folder";
    return;
  }
  if (!UnlhaBound()) {
    // Without the archiver the plain copies are the only backup this run can make: they stay,
    // no number is used up, and the user is told once.
    CopyBackup();
    ShowUnlhaFailure(app());
    return;
  }
  if (LzhNext > LzhCount) LzhNext = 1;
  const std::string stem = ArchiveStem(ArchiveBase, LzhNext);
  report_.mode = "archive " + stem +
                 (ConversionOptions(SfxKind) ? kSelfExtractorExtension : kArchiveExtension);
  const std::vector<CopyOutcome> copies = CopyFiles();

  const std::string archive_path = InBackupDir(stem + kArchiveExtension);
  const std::optional<std::string> archive = Quoted(archive_path);
  const std::optional<std::string> add_options = AddCommandOptions(SfxKind);
  std::vector<bool> archived(copies.size(), false);
  // Our library appends the members that replace others during the run and rewrites the archive
  // once at its end; any other library takes the same add lines one by one.
  MarkUnlhaRun(archive_path, true);
  for (int32_t i = 1; i <= static_cast<int32_t>(copies.size()); ++i) {
    const std::string& source = (*FileList)[i - 1];
    SetStatus(kArchiveText + Counter(i, FileCount, source));
    // A file without a fresh copy is not added: whatever lies in the backup folder under its
    // name is an older copy, and the archive would pass it off as this run's.
    if (add_options && copies[i - 1] != CopyOutcome::kFailed) {
      const std::optional<std::string> copy = Quoted(InBackupDir(platform::FileNamePart(source)));
      if (archive && copy) {
        archived[i - 1] = CallUnlha(app(), {*add_options, *archive, *copy});
      } else {
        // A path with a double quote never reaches a command line: a failed add.
        ShowUnlhaFailure(app());
      }
      if (!archived[i - 1]) NotBackedUp(source, SkipReason::kAddFailed);
    }
    app().ProcessMessages();
  }
  // A failed end leaves a readable archive with every member added; the next run mends it.
  MarkUnlhaRun(archive_path, false);

  if (const std::optional<std::string> options = ConversionOptions(SfxKind)) {
    // Whatever lies in the program folder under the archive's name before the conversion is a
    // leftover of an earlier run; it must never pass for this run's archive.
    const std::string fresh = environment_.program_folder + stem + kSelfExtractorExtension;
    const bool separate = !platform::SameFile(environment_.program_folder, BackupDir);
    if (separate && platform::FileExists(fresh)) ForceDelete(fresh);
    const std::optional<platform::FileId> stale =
        separate ? platform::IdentityOf(fresh) : std::nullopt;
    bool converted = false;
    if (archive) {
      converted = CallUnlha(app(), {kConversionCommand, *options, *archive});
    } else {
      ShowUnlhaFailure(app());
    }
    // The intermediate archive holds this run's files until the self-extracting one stands in
    // its place; if the conversion or the placing failed, it stays.
    if (PlaceSelfExtractor(stem, converted, stale) && platform::FileExists(archive_path)) {
      ForceDelete(archive_path);
    }
  }

  // Only copies that are safely in the archive go; a listed file that lies in the backup folder
  // is its own copy (never kCopied) and stays.
  const std::vector<platform::FileId> listed = ListedFileIds();
  for (size_t i = 0; i < copies.size(); ++i) {
    if (copies[i] != CopyOutcome::kCopied || !archived[i]) continue;
    const std::string copy = InBackupDir(platform::FileNamePart((*FileList)[i]));
    if (platform::FileExists(copy) && !IsListedFile(copy, listed)) ForceDelete(copy);
  }
  LzhNext = static_cast<uint16_t>(LzhNext + 1);
}

bool TMainF::PlaceSelfExtractor(const std::string& stem, bool converted,
                                const std::optional<platform::FileId>& stale) {
  const std::string target = InBackupDir(stem + kSelfExtractorExtension);
  const std::string fresh = environment_.program_folder + stem + kSelfExtractorExtension;
  if (platform::SameFile(fresh, target) || !platform::FileExists(fresh)) {
    // The archiver wrote it in its place already, or the program folder is the backup folder.
    return converted && platform::FileExists(target);
  }
  // A leftover that could not be removed before the conversion is still the same file: the
  // archiver put its fresh archive elsewhere (beside the archive), and the leftover goes.
  const bool is_fresh = !stale || platform::IdentityOf(fresh) != stale;
  bool placed = false;
  if (converted && is_fresh) {
    placed = platform::MoveFileNoReplace(fresh, target);
    if (!placed) {
      // An older generation of this number lies there: a complete copy replaces it.
      placed = platform::ReplaceWithCopy(fresh, target, false);
    }
  }
  if (platform::FileExists(fresh)) ForceDelete(fresh);
  return placed || (converted && !is_fresh && platform::FileExists(target));
}

}  // namespace tarvo::runner
