// The two backups of TMainF: plain copies, and numbered archives made from them.
#include <algorithm>
#include <optional>

#include "runner/ArchiveCommands.h"
#include "runner/ExeFm.h"
#include "runner/Lhacall.h"
#include "settings/BackupNames.h"

namespace tarvo::runner {
namespace {

// Deletes a leftover of a run even when it is read-only, hidden or system: an earlier run's
// self-extracting archive in the program folder, the intermediate archive once its
// self-extracting form is in place, a copy once it is in the archive. One that cannot be deleted
// costs room, not a backup: the run never relies on its absence (a leftover of the conversion is
// told apart by its identity, see PlaceSelfExtractor), and the next run deletes it again. So a
// failure here is not reported.
void RemoveLeftover(const std::string& path) {
  if (const std::optional<uint32_t> attributes = platform::GetAttributes(path)) {
    // Where clearing fails the delete fails as well (Windows refuses a read-only file), and that
    // is the one result that counts.
    static_cast<void>(platform::SetAttributes(path, *attributes & ~platform::kBackupAttributeMask));
  }
  static_cast<void>(platform::DeleteFile(path));
}

// As the archiver compares member names: ASCII letters without regard to case, other bytes
// exactly.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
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

std::vector<TMainF::CopyOutcome> TMainF::CopyFiles(const std::vector<bool>& skip) {
  std::vector<CopyOutcome> outcomes;
  const int32_t count = std::min<int32_t>(FileCount, static_cast<int32_t>(FileList->size()));
  const std::vector<platform::FileId> listed = ListedFileIds();
  backup_is_program_folder_ = platform::SameFile(BackupDir, environment_.program_folder);
  for (int32_t i = 1; i <= count; ++i) {
    const std::string& source = (*FileList)[i - 1];
    SetStatus(kCopyText + Counter(i, FileCount, source));
    if (static_cast<size_t>(i - 1) < skip.size() && skip[i - 1]) {
      outcomes.push_back(CopyOutcome::kFailed);
      continue;
    }
    outcomes.push_back(CopyOneFile(source, InBackupDir(platform::FileNamePart(source)), listed));
  }
  return outcomes;
}

TMainF::CopyOutcome TMainF::CopyOneFile(const std::string& source, const std::string& target,
                                        const std::vector<platform::FileId>& listed) {
  // A copy under the name of an archive (or, in the program folder, of the settings file or the
  // log) would overwrite it, and the clean-up of copies would then delete it.
  if (IsReservedBackupName(platform::FileNamePart(source), ArchiveBase,
                           backup_is_program_folder_)) {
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
    report_.problems.push_back(
        {"archive name \"" + ArchiveBase +
             "\" refused: the archive name leaves the backup folder; no archive was written, the "
             "plain copies are this run's backup",
         "書庫の名前 \"" + ArchiveBase +
             "\" がﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞの外を指しています。書庫は作らず、ﾌｧｲﾙのｺﾋﾟｰを今回のﾊﾞｯｸｱｯﾌﾟ"
             "としました"});
    return;
  }
  const std::optional<std::string> add_options = AddCommandOptions(SfxKind);
  if (!add_options) {
    // No archive kind the archiver knows: nothing is added, the plain copies are this run's
    // backup, and the log says so rather than naming an archive that was never made.
    report_.problems.push_back(
        {"the archive option SFX=" + std::to_string(SfxKind) +
             " is none of 0, 1, 2: no archive was made, the plain copies in the backup folder are "
             "this run's backup",
         "書庫の設定 SFX=" + std::to_string(SfxKind) +
             " が 0, 1, 2 のいずれでもないため書庫は作らず、ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞのﾌｧｲﾙのｺﾋﾟｰを今回の"
             "ﾊﾞｯｸｱｯﾌﾟとしました"});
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
  report_.mode =
      !add_options ? "copy (no archive: SFX=" + std::to_string(SfxKind) + " is no archive kind)"
                   : "archive " + stem +
                         (ConversionOptions(SfxKind) ? kSelfExtractorExtension : kArchiveExtension);
  // The archiver keeps one member per name, letter case aside: a later listed file of an
  // earlier one's name would replace it. It is not added (nor copied, where the backup folder
  // too ignores letter case and its copy would replace the earlier one's).
  std::vector<bool> name_taken(FileList->size(), false);
  for (size_t i = 0; i < FileList->size(); ++i) {
    const std::string name = platform::FileNamePart((*FileList)[i]);
    for (size_t j = 0; j < i; ++j) {
      if (!name_taken[j] && EqualIgnoringAsciiCase(platform::FileNamePart((*FileList)[j]), name)) {
        name_taken[i] = true;
        NotBackedUp((*FileList)[i], SkipReason::kMemberNameTaken);
        break;
      }
    }
  }
  const std::vector<CopyOutcome> copies = CopyFiles(name_taken);

  const std::string archive_path = InBackupDir(stem + kArchiveExtension);
  const std::optional<std::string> archive = Quoted(archive_path);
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
      std::string why;
      if (archive && copy) {
        archived[i - 1] = CallUnlha(app(), {*add_options, *archive, *copy}, &why);
      } else {
        // A path with a double quote never reaches a command line: a failed add.
        ShowUnlhaFailure(app());
        why = "a path holds a double quote, which no command line can pass";
      }
      if (!archived[i - 1]) NotBackedUp(source, SkipReason::kAddFailed, why);
    }
    app().ProcessMessages();
  }
  // A failed end leaves a readable archive with every member added; the next run mends it.
  MarkUnlhaRun(archive_path, false);
  // The whole generation is read once, after the adds: members that rotted on the disk since an
  // earlier run are named, while each add stays as cheap as what it adds.
  if (add_options && archive && platform::FileExists(archive_path)) {
    TestArchive(archive_path, *archive);
  }

  if (const std::optional<std::string> options = ConversionOptions(SfxKind)) {
    // Whatever lies in the program folder under the archive's name before the conversion is a
    // leftover of an earlier run; it must never pass for this run's archive.
    const std::string fresh = environment_.program_folder + stem + kSelfExtractorExtension;
    const bool separate = !platform::SameFile(environment_.program_folder, BackupDir);
    if (separate && platform::FileExists(fresh)) RemoveLeftover(fresh);
    const std::optional<platform::FileId> stale =
        separate ? platform::IdentityOf(fresh) : std::nullopt;
    bool converted = false;
    std::string why;
    if (archive) {
      converted = CallUnlha(app(), {kConversionCommand, *options, *archive}, &why);
    } else {
      ShowUnlhaFailure(app());
      why = "the archive's path holds a double quote";
    }
    // The intermediate archive holds this run's files until the self-extracting one stands in
    // its place; if the conversion or the placing failed, it stays, and the log names it.
    if (PlaceSelfExtractor(stem, converted, stale)) {
      if (platform::FileExists(archive_path)) RemoveLeftover(archive_path);
      // Damaged members went into the self-extracting archive with the rest.
      if (!report_.tested_archive.empty()) report_.tested_archive = stem + kSelfExtractorExtension;
    } else {
      const std::string exe = stem + kSelfExtractorExtension;
      const std::string lzh = stem + kArchiveExtension;
      const bool kept = platform::FileExists(archive_path);
      report_.mode = "archive " + (kept ? lzh : exe + " (not made)");
      if (converted) why = "the converted archive could not be put into the backup folder";
      if (!report_.damaged.empty()) why += " (the archive holds damaged members, named below)";
      report_.problems.push_back(
          {"the conversion to " + exe + " failed: " + why + "; " +
               (kept ? lzh + " is kept as this run's archive" : "no archive of this run remains"),
           exe + " への変換に失敗しました: " + why + "。" +
               (kept ? lzh + " を今回の書庫として残しました" : "今回の書庫は残っていません")});
    }
  }

  // Only copies that are safely in the archive go; a listed file that lies in the backup folder
  // is its own copy (never kCopied) and stays.
  const std::vector<platform::FileId> listed = ListedFileIds();
  for (size_t i = 0; i < copies.size(); ++i) {
    if (copies[i] != CopyOutcome::kCopied || !archived[i]) continue;
    const std::string copy = InBackupDir(platform::FileNamePart((*FileList)[i]));
    if (platform::FileExists(copy) && !IsListedFile(copy, listed)) RemoveLeftover(copy);
  }
  LzhNext = static_cast<uint16_t>(LzhNext + 1);
}

void TMainF::TestArchive(const std::string& archive_path, const std::string& archive) {
  const UnlhaAnswer answer = AskUnlha(app(), {"t -+ -n", archive});
  const std::string name = platform::FileNamePart(archive_path);
  if (answer.ok()) return;
  if (answer.result == unlha::kRefused) {
    // An archiver without the test: nothing is known either way, and nothing is alarming.
    report_.notes.push_back("the archive " + name +
                            " was not checked: the archiver library offers no test command");
    return;
  }
  report_.tested_archive = name;
  // The output is cut to the buffer: a last line that may have lost its end is left out.
  const bool cut = answer.output.size() + 1 >= unlha::kBufferSize;
  size_t at = 0;
  std::vector<std::string> lines;
  for (size_t end; (end = answer.output.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(answer.output.substr(at, end - at));
  }
  if (!cut) lines.push_back(answer.output.substr(at));
  report_.damaged_cut = cut;
  constexpr std::string_view kDamaged = "damaged: ";
  for (const std::string& line : lines) {
    if (line.rfind(kDamaged, 0) == 0) report_.damaged.push_back(line.substr(kDamaged.size()));
  }
  if (report_.damaged.empty()) {
    // Not one member named: the archive as a whole could not be read.
    const std::string why = lines.empty() ? answer.output : lines.front();
    report_.problems.push_back({"the archive " + name + " could not be checked: " + why,
                                "書庫 " + name + " を検査できませんでした: " + why});
  }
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
  if (platform::FileExists(fresh)) RemoveLeftover(fresh);
  return placed || (converted && !is_fresh && platform::FileExists(target));
}

}  // namespace tarvo::runner
