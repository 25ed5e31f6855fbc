// BackupNames: the names of the files the runner keeps for itself, which a listed file must never
// take, and the rule that keeps the archives inside the backup folder. Both programs use it: the
// runner refuses such files when it backs up, the settings program warns when it closes.
//
// Pure text work, no file access.
#pragma once

#include <string_view>

namespace tarvo {

// The runner's record of every run, beside the programs.
inline constexpr char kRunLogFileName[] = "TARVO.LOG";

// Whether the archives' base name (BACKUP / FileName) keeps every archive inside the backup
// folder: false when it holds a path separator ('/' or '\\', both on every system, since the
// settings file travels), a drive's ':' or "..". An empty base is fine (stems are the numbers).
bool ArchiveBaseStaysInFolder(std::string_view base);

// Whether a listed file's name part is the name of a file the runner itself keeps in the backup
// folder, so that its copy would overwrite it and the clean-up of copies would delete it: an
// archive or self-extracting archive of any generation (`base`, a number from 0 to 65535 without
// leading zeros, ".LZH" or ".EXE"), and, only when the backup folder is the program folder
// (`backup_is_program_folder`), the settings file or the run log, which lie there. Letter case is
// ignored on every system: the settings file is found that way everywhere, and a doubtful match
// errs toward keeping an earlier backup.
bool IsReservedBackupName(std::string_view name, std::string_view base,
                          bool backup_is_program_folder);

}  // namespace tarvo
