// The public entry of the archiver library UNLHA32 (UNLHA32.DLL on Windows, libunlha32.so
// elsewhere): what a program that loads the library at run time needs to call it, and what every
// library that offers the entry (ours, and the runner's test stand-in) defines. The command
// dialect and the messages are described in archiver/README.md.
//
// This is the library's binary interface, the one header outside the platform layer that tells
// the systems apart: library entries use the stdcall convention on Windows (WINAPI; on x64 the
// only convention there is, the keyword keeps a 32-bit build right) and the C convention elsewhere,
// and are exported by dllexport on Windows and by default visibility elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define UNLHA_CALL __stdcall
#define UNLHA_EXPORT __declspec(dllexport)
#else
#define UNLHA_CALL
#define UNLHA_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Runs one command line of the dialect and returns one of the result codes below; no exception
// ever leaves it. `window` is not used: the library never shows a window. `command_line` is in
// the system's ANSI code page on Windows and taken as bytes elsewhere; null is refused. `output`
// receives a short message ("ok", or the reason of the failure), cut to `output_size` and always
// NUL-terminated when `output_size` is at least 1; nothing is written when it is 0.
int UNLHA_CALL Unlha(void* window, const char* command_line, char* output, uint32_t output_size);

// The same with the command line in UTF-16 (on Windows the `const wchar_t*` of the system's wide
// functions), so that any path can be given; `output` is UTF-8. A line that is not valid UTF-16
// (a lone surrogate) is refused. Offered by the Windows library only.
int UNLHA_CALL UnlhaW(void* window, const char16_t* command_line, char* output,
                      uint32_t output_size);

// Optional, offered by our own library: tells it that a run of adds into `archive` begins
// (`phase` kRunBegin) or has ended (kRunEnd), so that replacing adds in between append the new
// member and the end rewrites the archive once (archiver/README.md, "Runs of adds"). The add
// command lines in between are the same as without it. `archive` is UTF-8 on every system and
// spelled exactly as in the add command lines. Returns kOk, kRefused (an unknown phase, a null
// archive) or kFailed (the end could not rewrite the archive, which stays readable with every
// member added), with a message in `output` as for Unlha.
int UNLHA_CALL UnlhaRun(void* window, const char* archive, int phase, char* output,
                        uint32_t output_size);

}  // extern "C"

namespace tarvo::unlha {

// The entries as a caller that looked them up by name holds them.
using Entry = decltype(&Unlha);
using WideEntry = decltype(&UnlhaW);
using RunEntry = decltype(&UnlhaRun);

// The names the entries are exported under.
inline constexpr char kEntryName[] = "Unlha";
inline constexpr char kWideEntryName[] = "UnlhaW";
inline constexpr char kRunEntryName[] = "UnlhaRun";

// The phases of UnlhaRun.
inline constexpr int kRunEnd = 0;
inline constexpr int kRunBegin = 1;

// The results of an entry.
inline constexpr int kOk = 0;
// The command line was refused: nothing was touched.
inline constexpr int kRefused = 1;
// The command failed: an existing archive is exactly as it was before.
inline constexpr int kFailed = 2;
// An unexpected internal error.
inline constexpr int kInternalError = 3;

// The size of the command-line and output buffers the runner uses: 576 characters and a NUL.
inline constexpr std::size_t kBufferSize = 577;

}  // namespace tarvo::unlha
