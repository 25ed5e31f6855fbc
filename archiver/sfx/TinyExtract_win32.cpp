#include "archiver/sfx/TinyExtract_win32.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "archiver/Crc16.h"
#include "archiver/LzhDecoder.h"
#include "archiver/LzhHeader.h"
#include "archiver/NameSafety.h"
#include "platform/Utf8.h"

// The stubs link no C++ library code: what the compiler would fetch from it is provided here.
extern "C" void __cxa_pure_virtual() {
  ExitProcess(3);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace tarvo::lzh::sfx {
namespace {

constexpr uint64_t kScanLimit = uint64_t{64} << 20;
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kMaxName = 2048;
constexpr size_t kMaxWidePath = 32768;

// The program's own file, read at absolute offsets by the library's header parser.
class SelfFile : public ByteSource {
 public:
  HANDLE handle = INVALID_HANDLE_VALUE;
  uint64_t size = 0;

  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    if (offset >= size) return 0;
    if (n > size - offset) n = static_cast<size_t>(size - offset);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) ||
        !ReadFile(handle, out, static_cast<DWORD>(n), &got, nullptr)) {
      failed_ = true;
      return 0;
    }
    return got;
  }
  uint64_t Size() const override { return size; }
  bool failed() const override { return failed_; }

 private:
  bool failed_ = false;
};

// One member: its header and its name, cut to kMaxName bytes (such a name is refused).
struct Member {
  HeaderFields h;
  char name[kMaxName];
  size_t name_len = 0;
  bool name_too_long = false;
};

// Scratch space shared by the whole run; the stub handles one member at a time.
uint8_t g_header[kHeaderScratchSize];
uint8_t g_chunk[kScanBufferSize];
LzhDecoder g_decoder;

HeaderStatus ReadMember(SelfFile& f, uint64_t offset, Member* m) {
  const char* reason = nullptr;
  const HeaderStatus status = ParseHeader(f, offset, g_header, &m->h, &reason);
  if (status != HeaderStatus::kHeader) return status;
  m->name_too_long = m->h.name_size > kMaxName;
  m->name_len = m->name_too_long ? kMaxName : static_cast<size_t>(m->h.name_size);
  if (!CopyHeaderName(f, m->h, g_header, m->name, kMaxName)) return HeaderStatus::kBad;
  return status;
}

class MemberInput : public DecoderInput {
 public:
  MemberInput(SelfFile& f, uint64_t offset, uint64_t size) : f_(f), offset_(offset), left_(size) {}
  size_t Read(uint8_t* out, size_t n) override {
    if (n > left_) n = static_cast<size_t>(left_);
    const size_t got = f_.ReadAt(offset_, out, n);
    offset_ += got;
    left_ -= got;
    return got;
  }

 private:
  SelfFile& f_;
  uint64_t offset_;
  uint64_t left_;
};

class FileOutput : public DecoderOutput {
 public:
  explicit FileOutput(HANDLE h) : h_(h) {}
  bool Write(const uint8_t* data, size_t n) override {
    crc = Crc16(data, n, crc);
    total += n;
    DWORD put = 0;
    return WriteFile(h_, data, static_cast<DWORD>(n), &put, nullptr) && put == n;
  }
  uint16_t crc = 0;
  uint64_t total = 0;

 private:
  HANDLE h_;
};

// Decodes the member into `out`; a reason on failure.
const char* Decode(SelfFile& f, const HeaderFields& h, HANDLE out) {
  FileOutput output(out);
  if (h.original_size == 0 && h.packed_size == 0) {
    // Nothing to decode, whatever the method.
  } else if (IsStoredMethod(h.method)) {
    if (h.packed_size != h.original_size) return "stored size mismatch";
    uint64_t at = h.data_offset;
    for (uint64_t left = h.packed_size; left > 0;) {
      const size_t want = left < kChunk ? static_cast<size_t>(left) : kChunk;
      if (f.ReadAt(at, g_chunk, want) != want) return "truncated data";
      if (!output.Write(g_chunk, want)) return "cannot write the file";
      at += want;
      left -= want;
    }
  } else {
    const int bits = LzhDecoder::WindowBitsOf(h.method);
    if (bits == 0) return "unsupported method";
    MemberInput input(f, h.data_offset, h.packed_size);
    const char* reason = nullptr;
    if (!g_decoder.Decode(bits, input, h.packed_size, h.original_size, output, &reason)) {
      return reason;
    }
  }
  if (output.total != h.original_size) return "size mismatch";
  if (h.has_crc && output.crc != h.crc) return "CRC error";
  return nullptr;
}

// dest + '\' + relative ('/' turned into '\'), in UTF-16; names that are not UTF-8 are taken in
// the system's code page. False when it does not fit.
bool WidePath(const wchar_t* dest, const char* rel, size_t rel_len, wchar_t* out) {
  size_t n = 0;
  while (dest[n] && n < kMaxWidePath - 2) {
    out[n] = dest[n];
    ++n;
  }
  if (n > 0 && out[n - 1] != L'\\' && out[n - 1] != L'/') out[n++] = L'\\';
  const UINT code_page = platform::IsUtf8(std::string_view(rel, rel_len)) ? CP_UTF8 : CP_ACP;
  const int w = MultiByteToWideChar(code_page, 0, rel, static_cast<int>(rel_len), out + n,
                                    static_cast<int>(kMaxWidePath - n - 1));
  if (w <= 0) return false;
  n += static_cast<size_t>(w);
  out[n] = 0;
  for (size_t i = 0; i < n; ++i) {
    if (out[i] == L'/') out[i] = L'\\';
  }
  return true;
}

bool CreateFolders(wchar_t* path) {
  // Each prefix that ends before a separator, then the whole path.
  for (wchar_t* p = path; *p; ++p) {
    if (*p != L'\\' || p == path || p[-1] == L':' || p[-1] == L'\\') continue;
    *p = 0;
    CreateDirectoryW(path, nullptr);
    *p = L'\\';
  }
  CreateDirectoryW(path, nullptr);
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

enum Walk { kWalkFailed, kWalkRefused, kWalkDone };

// Creates the folders of `path` after its first `root_len` characters (the destination, which is
// the user's choice and taken as it is), one part at a time: a reparse point (symbolic link,
// junction, mount point) or a file on the way refuses the member, so nothing planted in the
// destination sends the data elsewhere.
Walk CreateFoldersBelow(wchar_t* path, size_t root_len) {
  for (wchar_t* p = path + root_len;; ++p) {
    const wchar_t c = *p;
    if (c != L'\\' && c != 0) continue;
    if (p == path + root_len) {
      if (c == 0) return kWalkDone;
      continue;
    }
    *p = 0;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      CreateDirectoryW(path, nullptr);
      attributes = GetFileAttributesW(path);
    }
    *p = c;
    if (attributes == INVALID_FILE_ATTRIBUTES) return kWalkFailed;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return kWalkRefused;
    }
    if (c == 0) return kWalkDone;
  }
}

void SetReadOnly(HANDLE file) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) return;
  info.FileAttributes = (info.FileAttributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY;
  info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = info.LastWriteTime.QuadPart =
      info.ChangeTime.QuadPart = 0;  // 0: the times stay as they are
  SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
}

void SetTime(HANDLE file, const HeaderFields& h) {
  FILETIME ft;
  uint64_t t = 0;
  if (h.has_windows_mtime && h.windows_mtime != 0) {
    t = h.windows_mtime;
  } else if (h.has_unix_time) {
    t = static_cast<uint64_t>(h.unix_time) * 10000000u + 116444736000000000ull;
  } else if (h.has_dos_time) {
    FILETIME local;
    if (!DosDateTimeToFileTime(static_cast<WORD>(h.dos_time >> 16),
                               static_cast<WORD>(h.dos_time & 0xFFFF), &local) ||
        !LocalFileTimeToFileTime(&local, &ft)) {
      return;
    }
    SetFileTime(file, nullptr, nullptr, &ft);
    return;
  } else {
    return;
  }
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  SetFileTime(file, nullptr, nullptr, &ft);
}

void RemoveFile(const wchar_t* path) {
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path);
}

// Creates a new temporary file (".tarvo-" and 12 hex digits ".tmp") in the folder of `target`,
// its path in `temp`. CREATE_NEW with FILE_FLAG_OPEN_REPARSE_POINT: whatever holds a name is
// neither overwritten nor followed, and another name is tried.
HANDLE CreateTemporaryBeside(const wchar_t* target, wchar_t* temp) {
  static const char kHex[] = "0123456789abcdef";
  static unsigned count = 0;
  size_t folder = 0;
  size_t n = 0;
  for (; target[n]; ++n) {
    temp[n] = target[n];
    if (target[n] == L'\\') folder = n + 1;
  }
  if (folder + 24 >= kMaxWidePath) return INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = (uint64_t{GetCurrentProcessId()} << 32) ^ GetTickCount() ^
                    (uint64_t{++count} * 0x9E3779B97F4A7C15ull);
    size_t at = folder;
    for (const char* p = ".tarvo-"; *p; ++p) temp[at++] = static_cast<wchar_t>(*p);
    for (int i = 0; i < 12; ++i, bits >>= 4) temp[at++] = static_cast<wchar_t>(kHex[bits & 15]);
    for (const char* p = ".tmp"; *p; ++p) temp[at++] = static_cast<wchar_t>(*p);
    temp[at] = 0;
    const HANDLE h =
        CreateFileW(temp, GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// Renames the complete `temp` over `target` in one step (written through to the disk). Only a
// regular file is replaced, a read-only one too; a reparse point or folder that took the name
// meanwhile stays. A reason on failure.
const char* PutInPlace(const wchar_t* temp, const wchar_t* target) {
  const DWORD old = GetFileAttributesW(target);
  if (old != INVALID_FILE_ATTRIBUTES) {
    if (old & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
      return "something else took its name";
    }
    if (old & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(target, old & ~FILE_ATTRIBUTE_READONLY);
  }
  if (!MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    if (old != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target, old);
    return "cannot replace the file";
  }
  return nullptr;
}

struct Line {
  char text[kMaxName * 4 + 128];
  size_t size = 0;
  void Add(const char* s) {
    while (*s && size + 1 < sizeof text) text[size++] = *s++;
    text[size] = 0;
  }
  void AddName(const char* name, size_t n) {
    size += PrintableNameInto(std::string_view(name, n), text + size, sizeof text - size);
  }
  void AddNumber(int v) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0 && n < 15);
    while (n > 0 && size + 1 < sizeof text) text[size++] = digits[--n];
    text[size] = 0;
  }
};

Line g_line;
Member g_member;
char g_relative[kMaxName + 64];
wchar_t g_self_path[kMaxWidePath];
wchar_t g_dest[kMaxWidePath];
wchar_t g_path[kMaxWidePath];
wchar_t g_temp[kMaxWidePath];

// One member's line to the caller: `verb`, the name, and `detail` (may be empty).
void Report(TinyReport report, void* context, const char* verb, const char* name, size_t n,
            const char* detail) {
  g_line = Line{};
  g_line.Add(verb);
  g_line.AddName(name, n);
  g_line.Add(detail);
  report(context, g_line.text);
}

// Opens the running program's file and finds the archive appended to it: `*offset` is where
// its first header starts. The file stays open in `f` when this succeeds.
bool FindOwnArchive(SelfFile& f, uint64_t* offset, const char** error) {
  const DWORD self_len = GetModuleFileNameW(nullptr, g_self_path, kMaxWidePath);
  if (self_len == 0 || self_len >= kMaxWidePath) {
    *error = "cannot find the program file";
    return false;
  }
  f.handle = CreateFileW(g_self_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size;
  if (f.handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(f.handle, &size)) {
    *error = "cannot read the program file";
    return false;
  }
  f.size = static_cast<uint64_t>(size.QuadPart);
  if (!ScanForArchive(f, kScanLimit, g_chunk, g_header, offset)) {
    CloseHandle(f.handle);
    *error = "no archive is attached to this program";
    return false;
  }
  return true;
}

// The destination folder the caller chose, made when missing, into g_dest.
bool PrepareDestination(const wchar_t* destination, const char** error) {
  lstrcpynW(g_dest, destination, kMaxWidePath);
  if (!CreateFolders(g_dest)) {
    *error = "cannot create the destination folder";
    return false;
  }
  return true;
}

// A folder member at g_path, below the destination's first `root_len` characters.
void ExtractFolder(size_t root_len, size_t rel_len, TinyReport report, void* context,
                   TinySummary* summary) {
  const Walk walk = CreateFoldersBelow(g_path, root_len);
  if (walk == kWalkDone) {
    ++summary->folders;
  } else if (walk == kWalkRefused) {
    ++summary->refused;
  } else {
    ++summary->failed;
  }
  Report(report, context,
         walk == kWalkDone      ? "folder "
         : walk == kWalkRefused ? "refused "
                                : "failed ",
         g_relative, rel_len,
         walk == kWalkRefused  ? " (a link or a file lies on its way)"
         : walk == kWalkFailed ? ": cannot create the folder"
                               : "");
}

// A file member at g_path, below the destination's first `root_len` characters: its folders
// made, then decoded into a temporary file beside the target, which takes the target's name only
// once its CRC checks, so a damaged member leaves an existing file as it was.
void ExtractFile(SelfFile& f, const HeaderFields& h, size_t root_len, size_t rel_len,
                 TinyReport report, void* context, TinySummary* summary) {
  wchar_t* slash = nullptr;
  for (wchar_t* p = g_path + root_len; *p; ++p) {
    if (*p == L'\\') slash = p;
  }
  Walk walk = kWalkDone;
  if (slash) {
    *slash = 0;
    walk = CreateFoldersBelow(g_path, root_len);
    *slash = L'\\';
  }
  const DWORD existing = walk == kWalkDone ? GetFileAttributesW(g_path) : INVALID_FILE_ATTRIBUTES;
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    walk = kWalkRefused;  // never written through, never replaced
  }
  if (walk == kWalkRefused) {
    ++summary->refused;
    Report(report, context, "refused ", g_relative, rel_len, " (a link or a file lies on its way)");
    return;
  }
  HANDLE out = walk == kWalkDone ? CreateTemporaryBeside(g_path, g_temp) : INVALID_HANDLE_VALUE;
  const char* reason = out == INVALID_HANDLE_VALUE ? "cannot create the file" : Decode(f, h, out);
  if (out != INVALID_HANDLE_VALUE) {
    if (!reason) {
      SetTime(out, h);
      if (h.attribute & FILE_ATTRIBUTE_READONLY) SetReadOnly(out);
    }
    CloseHandle(out);
    if (!reason) reason = PutInPlace(g_temp, g_path);
    if (reason) RemoveFile(g_temp);
  }
  if (reason) {
    ++summary->failed;
    g_line = Line{};
    g_line.Add("failed ");
    g_line.AddName(g_relative, rel_len);
    g_line.Add(": ");
    g_line.Add(reason);
    report(context, g_line.text);
  } else {
    ++summary->files;
    Report(report, context, "extracted ", g_relative, rel_len, "");
  }
}

// One member whose header `m` holds: refused when its name is unsafe, else made below g_dest.
void ExtractMember(SelfFile& f, const Member& m, TinyReport report, void* context,
                   TinySummary* summary) {
  const size_t rel_len =
      m.name_too_long
          ? 0
          : SafeRelativePathInto(std::string_view(m.name, m.name_len), g_relative, kMaxName);
  if (rel_len == 0 || !WidePath(g_dest, g_relative, rel_len, g_path)) {
    ++summary->refused;
    Report(report, context, "refused ", m.name, m.name_len, " (unsafe name)");
    return;
  }
  // Where the destination ends in g_path: its own characters and the separator after them.
  size_t root_len = static_cast<size_t>(lstrlenW(g_dest));
  if (g_path[root_len] == L'\\') ++root_len;
  if (IsFolderMethod(m.h.method)) {
    ExtractFolder(root_len, rel_len, report, context, summary);
  } else {
    ExtractFile(f, m.h, root_len, rel_len, report, context, summary);
  }
}

}  // namespace

bool TinyExtractSelf(const wchar_t* destination, TinyReport report, void* context,
                     TinySummary* summary, const char** error) {
  *error = nullptr;
  SelfFile f;
  uint64_t offset = 0;
  if (!FindOwnArchive(f, &offset, error)) return false;
  if (!PrepareDestination(destination, error)) {
    CloseHandle(f.handle);
    return false;
  }
  for (;;) {
    const HeaderStatus status = ReadMember(f, offset, &g_member);
    if (status == HeaderStatus::kEnd) break;
    if (status == HeaderStatus::kBad) {
      *error = "malformed header";
      break;
    }
    offset = g_member.h.data_offset + g_member.h.packed_size;
    ExtractMember(f, g_member, report, context, summary);
  }
  CloseHandle(f.handle);
  if (!*error && (summary->failed > 0 || summary->refused > 0)) {
    *error = "some members were not extracted";
  }
  return *error == nullptr;
}

void TinySummaryLine(const TinySummary& s, char* out, size_t capacity) {
  g_line = Line{};
  g_line.AddNumber(s.files);
  g_line.Add(s.files == 1 ? " file" : " files");
  if (s.folders > 0) {
    g_line.Add(" and ");
    g_line.AddNumber(s.folders);
    g_line.Add(s.folders == 1 ? " folder" : " folders");
  }
  g_line.Add(" extracted");
  if (s.refused > 0) {
    g_line.Add(", ");
    g_line.AddNumber(s.refused);
    g_line.Add(" refused");
  }
  if (s.failed > 0) {
    g_line.Add(", ");
    g_line.AddNumber(s.failed);
    g_line.Add(" failed");
  }
  g_line.Add(".");
  lstrcpynA(out, g_line.text, static_cast<int>(capacity));
}

}  // namespace tarvo::lzh::sfx
