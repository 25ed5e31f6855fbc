// The extraction of the Windows stubs, written against Win32 alone and without the allocating
// parts of the C++ library so that a stub stays a few tens of KiB: the library's format code
// (std::string, std::function, std::filesystem) would make each stub about 1 MiB, too large for
// the readers that look for an archive only within the first KiB of a program. It reads headers
// with the library's own parser (the allocation-free core of LzhHeader.h), decodes with the shared
// LzhDecoder and applies the shared name rules (NameSafety.h), so what it writes matches the
// library's extraction.
#pragma once

#include <cstddef>

namespace tarvo::lzh::sfx {

struct TinySummary {
  int files = 0;
  int folders = 0;
  int refused = 0;
  int failed = 0;
};

// Receives one printable, NUL-terminated UTF-8 line a member.
using TinyReport = void (*)(void* context, const char* line);

// Extracts the archive appended to the running program below `destination`, replacing existing
// files: each is decoded into a temporary file beside its name and renamed over it only once its
// CRC checks, so a damaged member leaves an existing file as it was. False when there is no
// archive, a header is malformed, or any member failed or was refused; `*error` then points at a
// static reason.
bool TinyExtractSelf(const wchar_t* destination, TinyReport report, void* context,
                     TinySummary* summary, const char** error);

// "3 files and 1 folder extracted, 1 refused." into `out`.
void TinySummaryLine(const TinySummary& summary, char* out, size_t capacity);

}  // namespace tarvo::lzh::sfx
