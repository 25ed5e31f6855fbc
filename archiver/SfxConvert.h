// The `s` conversion: a self-extracting archive is one of our extractor stubs followed by the bytes
// of an LZH archive, with no trailer; the stub finds the archive by scanning its own file. The
// stubs lie in the library's own folder (the program folder): on Windows "SFXGUI.STB" (asks for a
// destination folder) and "SFXCON.STB" (extracts into the current folder); elsewhere one console
// stub, "SFXCON.STB", serves both kinds.
#pragma once

#include <string>

namespace tarvo::lzh {

// Makes `<stem>.EXE` beside `archive_path` (the archive's name without its extension, then ".EXE")
// from the stub of the kind `gui` asks for, followed by the archive. The result is written to a
// temporary file (`sfx` and 12 hex digits) beside it, held in use while it is written, flushed to
// the disk, read back (the archive found right after the stub, every member's CRC checked), made
// executable where the system has such a bit, and only then renamed over an older `.EXE` (the
// folder flushed after the rename). A read-only `.EXE` is left alone and the conversion fails.
// On failure returns false with a reason in `*error` and leaves any older `.EXE` as it was.
// Before it writes, it removes the temporary files of conversions killed half way in that folder:
// the names IsSfxTemporaryName accepts, when no living process holds them; a symbolic link of
// such a name is neither followed nor removed.
bool ConvertToSfx(const std::string& archive_path, bool gui, std::string* error);

// The same with the stub file given, for tests and tools.
bool ConvertToSfxWithStub(const std::string& archive_path, const std::string& stub_path,
                          std::string* error);

// How a conversion's temporary file begins, and whether `name` is one: the prefix and exactly
// 12 lower-case hex digits, nothing else.
inline constexpr char kSfxTemporaryPrefix[] = "sfx";
bool IsSfxTemporaryName(const std::string& name);

// Where ConvertToSfx looks for the stub of a kind, and where it puts its result.
std::string SfxStubPath(bool gui);
std::string SfxOutputPath(const std::string& archive_path);

}  // namespace tarvo::lzh
