// Paths as the operating system spells them: the separator, the name and folder parts, joining,
// the letter case of a file's name, and where the running code lies on the disk.
//
// Part of the platform core (tarvo_platform_core): this, Files.h, Text.h and Utf8.h need nothing
// but the operating system's own base library, so the archiver library and the extractor stubs
// link them as well as the programs. Every path here is UTF-8; nothing throws.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::platform {

// '\\' on Windows, '/' elsewhere.
extern const char kPathSeparator;

// The full path of the executable or shared library whose code lies at `address` (the address of
// any function of it); of the running executable when `address` is nullptr. Empty when the
// system cannot tell.
std::string ModulePath(const void* address = nullptr);

// The folder of the running executable, ending in the separator ("./" or ".\\" when the system
// cannot tell).
std::string ProgramFolder();

// The text after the last separator (on Windows also after the last ':'); the whole path when
// there is none.
std::string FileNamePart(std::string_view path);
// Everything up to and including that separator; empty when there is none.
std::string FolderPart(std::string_view path);

// A bare drive ("D:") read as the root of that drive ("D:\"), as a user who writes it means:
// Windows itself reads it as that drive's current folder, which in a process started from a
// console may be any folder of the drive. Every other path, and every path on systems without
// drive letters (where "D:" is a relative name), as it is.
std::string BareDriveAsRoot(std::string_view path);

// `folder` + `name`, with one separator between them (none added when `folder` is empty or
// already ends in one).
std::string JoinPath(std::string_view folder, std::string_view name);

// The path of a file named `name` in `folder` (which ends in the separator) found without regard
// to letter case: an existing file whose name matches exactly wins, then any file whose name
// matches in other letter case; when none exists, folder + name as given. On Windows the file
// system ignores case already and this is folder + name.
std::string ResolveNameIgnoringCase(const std::string& folder, const std::string& name);

}  // namespace tarvo::platform
