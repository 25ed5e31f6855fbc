// The rules that turn a stored member name into a path below a destination folder, and into text
// that is safe to show. Written without the C++ library's allocating parts, because the Windows
// extractor stubs, which must stay small, use them as well; Extract.h wraps them for the library.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvo::lzh {

// Writes the safe relative path of `stored_name` ('/' between parts) to `out` (at most `capacity`
// bytes, no terminating NUL) and returns its length; 0 when the member must be refused or the
// path does not fit. A name that is not well-formed UTF-8 (platform::IsUtf8) is taken for
// Shift-JIS, where a '\\' byte may be the second half of a character. The rules are those of
// SafeRelativePath in Extract.h.
size_t SafeRelativePathInto(std::string_view stored_name, char* out, size_t capacity);

// Writes `name` with control characters, DEL, C1 controls and bytes that are not UTF-8 as \xNN,
// and '\' as "\\", NUL-terminated, cut to fit `capacity` (> 0). Returns the length written.
size_t PrintableNameInto(std::string_view name, char* out, size_t capacity);

}  // namespace tarvo::lzh
