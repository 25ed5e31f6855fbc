// The two backups of TMainF: plain copies, and numbered archives made from them.
#include <algorithm>
#include <optional>

#include "runner/ArchiveCommands.h"
#include "runner/ExeFm.h"
#include "runner/Lhacall.h"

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

bool FileInUse(const std::string& path) {
  return platform::FileInUse(path);
}

std::string TMainF::InBackupDir(const std::string& name) const {
  // A root ("/", "C:\") is stored with its separator.
  if (!BackupDir.empty() && BackupDir.back() == platform::kPathSeparator) return BackupDir + name;
  return BackupDir + platform::kPathSeparator + name;
}

std::unordered_set<std::string> TMainF::ListedFileKeys() const {
  std::unordered_set<std::string> keys;
  for (const std::string& listed : *FileList) keys.insert(PathKey(listed));
  return keys;
}

void TMainF::CopyBackup() {
  CopyFiles();
}

std::vector<TMainF::CopyOutcome> TMainF::CopyFiles() {
  std::vector<CopyOutcome> outcomes;
  const int32_t count = std::min<int32_t>(FileCount, static_cast<int32_t>(FileList->size()));
  const std::unordered_set<std::string> listed = ListedFileKeys();
  for (int32_t i = 1; i <= count; ++i) {
    const std::string& source = (*FileList)[i - 1];
    SetStatus(kCopyText + Counter(i, FileCount, source));
    outcomes.push_back(CopyOneFile(source, InBackupDir(platform::FileNamePart(source)), listed));
  }
  return outcomes;
}

TMainF::CopyOutcome TMainF::CopyOneFile(const std::string& source, const std::string& target,
                                        const std::unordered_set<std::string>& listed) {
  if (SamePathLexically(source, target)) return CopyOutcome::kOwnCopy;
  // Another listed file that lies in the backup folder under this name is never overwritten.
  if (listed.contains(PathKey(target))) return CopyOutcome::kFailed;
  if (!WaitUntilFree(source)) return CopyOutcome::kFailed;
  // The old copy is replaced only by a complete new one, read-only or not: a copy that fails
  // half-way (source gone, disk full, folder gone) leaves the old copy as it was.
  if (!platform::ReplaceWithCopy(source, target, KeepAttr == 0)) return CopyOutcome::kFailed;
  return CopyOutcome::kCopied;
}

bool TMainF::WaitUntilFree(const std::string& source) {
  for (int test = 1; FileInUse(source); ++test) {
    // A source removed since the list was built never comes free; one that another program
    // keeps open is given up after about a minute, so the other files still get their backup.
    if (test >= kInUseTests || !platform::FileExists(source)) return false;
    app().Wait(kInUsePauseMs);
  }
  return true;
}

void TMainF::ArchiveBackup() {
  if (!UnlhaBound()) {
    // Without the archiver the plain copies are the only backup this run can make: they stay,
    // no number is used up, and the user is told once.
    CopyBackup();
    ShowUnlhaFailure(app());
    return;
  }
  if (LzhNext > LzhCount) LzhNext = 1;
  const std::vector<CopyOutcome> copies = CopyFiles();

  const std::string stem = ArchiveStem(ArchiveBase, LzhNext);
  const std::string archive_path = InBackupDir(stem + kArchiveExtension);
  const std::optional<std::string> archive = Quoted(archive_path);
  const std::optional<std::string> add_options = AddCommandOptions(SfxKind);
  std::vector<bool> archived(copies.size(), false);
  for (int32_t i = 1; i <= static_cast<int32_t>(copies.size()); ++i) {
    const std::string& source = (*FileList)[i - 1];
    SetStatus(kArchiveText + Counter(i, FileCount, source));
    const std::optional<std::string> copy = Quoted(InBackupDir(platform::FileNamePart(source)));
    if (add_options) {
      if (archive && copy) {
        archived[i - 1] = CallUnlha(app(), {*add_options, *archive, *copy});
      } else {
        // A path with a double quote never reaches a command line: a failed add.
        ShowUnlhaFailure(app());
      }
    }
    app().ProcessMessages();
  }

  if (const std::optional<std::string> options = ConversionOptions(SfxKind)) {
    bool converted = false;
    if (archive) {
      converted = CallUnlha(app(), {kConversionCommand, *options, *archive});
    } else {
      ShowUnlhaFailure(app());
    }
    // The intermediate archive holds this run's files until the self-extracting one stands in
    // its place; if the conversion or the placing failed, it stays.
    if (PlaceSelfExtractor(stem, converted) && platform::FileExists(archive_path)) {
      ForceDelete(archive_path);
    }
  }

  // Only copies that are safely in the archive go; a listed file that lies in the backup folder
  // is its own copy (never kCopied) and stays.
  const std::unordered_set<std::string> listed = ListedFileKeys();
  for (size_t i = 0; i < copies.size(); ++i) {
    if (copies[i] != CopyOutcome::kCopied || !archived[i]) continue;
    const std::string copy = InBackupDir(platform::FileNamePart((*FileList)[i]));
    if (platform::FileExists(copy) && !listed.contains(PathKey(copy))) ForceDelete(copy);
  }
  LzhNext = static_cast<uint16_t>(LzhNext + 1);
}

bool TMainF::PlaceSelfExtractor(const std::string& stem, bool converted) {
  const std::string target = InBackupDir(stem + kSelfExtractorExtension);
  const std::string fresh = environment_.program_folder + stem + kSelfExtractorExtension;
  if (SamePathLexically(fresh, target) || !platform::FileExists(fresh)) {
    // The archiver wrote it in its place already, or the program folder is the backup folder.
    return converted && platform::FileExists(target);
  }
  bool placed = false;
  if (converted) {
    placed = platform::MoveFileNoReplace(fresh, target);
    if (!placed) {
      // An older generation of this number lies there: a complete copy replaces it.
      placed = platform::ReplaceWithCopy(fresh, target, false);
    }
  }
  if (platform::FileExists(fresh)) ForceDelete(fresh);
  return placed;
}

}  // namespace tarvo::runner
