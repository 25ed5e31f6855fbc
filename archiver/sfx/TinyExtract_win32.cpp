#include "archiver/sfx/TinyExtract_win32.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "archiver/Crc16.h"
#include "archiver/LzhDecoder.h"
#include "archiver/NameSafety.h"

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

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

struct File {
  HANDLE handle = INVALID_HANDLE_VALUE;
  uint64_t size = 0;

  size_t ReadAt(uint64_t offset, void* out, size_t n) {
    if (offset >= size) return 0;
    if (n > size - offset) n = static_cast<size_t>(size - offset);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) ||
        !ReadFile(handle, out, static_cast<DWORD>(n), &got, nullptr)) {
      return 0;
    }
    return got;
  }
};

struct Header {
  char method[5];
  uint64_t packed = 0;
  uint64_t original = 0;
  uint16_t crc = 0;
  bool has_crc = false;
  uint8_t attribute = 0;
  uint8_t level = 0;
  uint32_t dos_time = 0;
  bool has_dos_time = false;
  uint32_t unix_time = 0;
  bool has_unix_time = false;
  uint64_t windows_mtime = 0;
  char name[kMaxName];
  size_t name_len = 0;
  bool name_too_long = false;
  uint64_t data_offset = 0;
};

// Scratch space shared by the whole run; the stub handles one member at a time.
uint8_t g_header[65536 + 8];
uint8_t g_chunk[kChunk + 8];
char g_dir[kMaxName];
size_t g_dir_len;
char g_file[kMaxName];
size_t g_file_len;
LzhDecoder g_decoder;

void Copy(char* to, size_t* to_len, const uint8_t* from, size_t n, bool ff_separator) {
  if (n > kMaxName) n = kMaxName;
  for (size_t i = 0; i < n; ++i) {
    to[i] = (ff_separator && from[i] == 0xFF) ? '/' : static_cast<char>(from[i]);
  }
  *to_len = n;
}

void ApplyExtended(const uint8_t* p, size_t data_size, Header* h, size_t* crc_pos, size_t pos,
                   uint16_t* header_crc) {
  const uint8_t* data = p + 1;
  switch (p[0]) {
    case 0x00:
      if (data_size >= 2) {
        *crc_pos = pos + 1;
        *header_crc = Le16(data);
      }
      break;
    case 0x01:
      if (data_size > kMaxName) h->name_too_long = true;
      Copy(g_file, &g_file_len, data, data_size, false);
      break;
    case 0x02:
      if (data_size > kMaxName) h->name_too_long = true;
      Copy(g_dir, &g_dir_len, data, data_size, true);
      break;
    case 0x40:
      if (data_size >= 1) h->attribute = data[0];
      break;
    case 0x41:
      if (data_size >= 16)
        h->windows_mtime = uint64_t{Le32(data + 8)} | uint64_t{Le32(data + 12)} << 32;
      break;
    case 0x54:
      if (data_size >= 4) {
        h->unix_time = Le32(data);
        h->has_unix_time = true;
      }
      break;
    default:
      break;
  }
}

// 1: a header; 0: the end of the archive; -1: a malformed header.
int ReadHeader(File& f, uint64_t offset, Header* h) {
  uint8_t* b = g_header;
  const size_t got = f.ReadAt(offset, b, 22);
  if (got == 0 || b[0] == 0) return 0;
  if (got < 22 || b[2] != '-' || b[3] != 'l' || b[6] != '-') return -1;
  *h = Header{};
  for (int i = 0; i < 5; ++i) h->method[i] = static_cast<char>(b[2 + i]);
  h->original = Le32(b + 11);
  h->level = b[20];
  g_dir_len = g_file_len = 0;
  size_t crc_pos = 0;
  uint16_t header_crc = 0;
  if (h->level == 0 || h->level == 1) {
    const size_t total = size_t{b[0]} + 2;
    if (total < 24 || f.ReadAt(offset, b, total) != total) return -1;
    unsigned sum = 0;
    for (size_t i = 2; i < total; ++i) sum += b[i];
    if ((sum & 0xFF) != b[1]) return -1;
    const size_t name_len = b[21];
    size_t pos = 22 + name_len;
    if (pos > total) return -1;
    // '\' stays: the name rules split at it, minding Shift-JIS.
    Copy(g_file, &g_file_len, b + 22, name_len, h->level == 0);
    h->dos_time = Le32(b + 15);
    h->has_dos_time = true;
    h->attribute = b[19];
    const uint32_t packed_field = Le32(b + 7);
    if (h->level == 0) {
      if (pos + 2 <= total) {
        h->crc = Le16(b + pos);
        h->has_crc = true;
      }
      h->packed = packed_field;
      h->data_offset = offset + total;
    } else {
      if (pos + 5 > total) return -1;
      h->crc = Le16(b + pos);
      h->has_crc = true;
      uint64_t next = Le16(b + total - 2);
      uint64_t at = offset + total;
      uint64_t ext_total = 0;
      while (next != 0) {
        if (next < 3) return -1;
        ext_total += next;
        if (ext_total > (1u << 20) || ext_total > packed_field) return -1;
        if (f.ReadAt(at, b, next) != next) return -1;
        ApplyExtended(b, next - 3, h, &crc_pos, 0, &header_crc);
        at += next;
        next = Le16(b + next - 2);
      }
      h->packed = packed_field - ext_total;
      h->data_offset = at;
    }
  } else if (h->level == 2) {
    const size_t total = Le16(b);
    if (total < 26 || f.ReadAt(offset, b, total) != total) return -1;
    h->packed = Le32(b + 7);
    h->unix_time = Le32(b + 15);
    h->has_unix_time = true;
    h->attribute = b[19];
    h->crc = Le16(b + 21);
    h->has_crc = true;
    size_t pos = 26;
    size_t next = Le16(b + 24);
    while (next != 0) {
      if (next < 3 || next > total - pos) return -1;
      ApplyExtended(b + pos, next - 3, h, &crc_pos, pos, &header_crc);
      pos += next;
      next = Le16(b + pos - 2);
    }
    if (total - pos > 1) return -1;
    if (crc_pos != 0) {
      b[crc_pos] = b[crc_pos + 1] = 0;
      if (Crc16(b, total) != header_crc) return -1;
    }
    h->data_offset = offset + total;
  } else {
    return -1;
  }
  // The folder part, a '/', the file part.
  size_t n = 0;
  for (size_t i = 0; i < g_dir_len && n < kMaxName; ++i) h->name[n++] = g_dir[i];
  if (g_dir_len > 0 && g_file_len > 0 && g_dir[g_dir_len - 1] != '/' && n < kMaxName) {
    h->name[n++] = '/';
  }
  for (size_t i = 0; i < g_file_len && n < kMaxName; ++i) h->name[n++] = g_file[i];
  if (n == kMaxName) h->name_too_long = true;
  h->name_len = n;
  return 1;
}

bool FindStart(File& f, uint64_t* start) {
  const uint64_t end = f.size < kScanLimit ? f.size : kScanLimit;
  for (uint64_t base = 0; base < end; base += kChunk) {
    const size_t got = f.ReadAt(base, g_chunk, kChunk + 8);
    for (size_t i = 0; i + 7 <= got && base + i < end; ++i) {
      const uint8_t* p = g_chunk + i;
      if (p[2] != '-' || p[3] != 'l' || (p[4] != 'h' && p[4] != 'z') || p[6] != '-') continue;
      Header h;
      if (ReadHeader(f, base + i, &h) == 1 && h.data_offset <= f.size &&
          h.packed <= f.size - h.data_offset) {
        *start = base + i;
        return true;
      }
    }
    if (got < kChunk + 8) break;
  }
  return false;
}

class MemberInput : public DecoderInput {
 public:
  MemberInput(File& f, uint64_t offset, uint64_t size) : f_(f), offset_(offset), left_(size) {}
  size_t Read(uint8_t* out, size_t n) override {
    if (n > left_) n = static_cast<size_t>(left_);
    const size_t got = f_.ReadAt(offset_, out, n);
    offset_ += got;
    left_ -= got;
    return got;
  }

 private:
  File& f_;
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

bool IsMethod(const Header& h, char kind) {
  return h.method[0] == '-' && h.method[1] == 'l' && h.method[2] == 'h' && h.method[3] == kind &&
         h.method[4] == '-';
}

// Decodes the member into `out`; a reason on failure.
const char* Decode(File& f, const Header& h, HANDLE out) {
  FileOutput output(out);
  if (h.original == 0 && h.packed == 0) {
    // Nothing to decode, whatever the method.
  } else if (IsMethod(h, '0') || (h.method[2] == 'z' && h.method[3] == '4')) {
    if (h.packed != h.original) return "stored size mismatch";
    uint64_t at = h.data_offset;
    for (uint64_t left = h.packed; left > 0;) {
      const size_t want = left < kChunk ? static_cast<size_t>(left) : kChunk;
      if (f.ReadAt(at, g_chunk, want) != want) return "truncated data";
      if (!output.Write(g_chunk, want)) return "cannot write the file";
      at += want;
      left -= want;
    }
  } else {
    const int bits = LzhDecoder::WindowBitsOf(h.method);
    if (bits == 0) return "unsupported method";
    MemberInput input(f, h.data_offset, h.packed);
    const char* reason = nullptr;
    if (!g_decoder.Decode(bits, input, h.packed, h.original, output, &reason)) return reason;
  }
  if (output.total != h.original) return "size mismatch";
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
  const UINT code_page = IsValidUtf8(std::string_view(rel, rel_len)) ? CP_UTF8 : CP_ACP;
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

void SetTime(HANDLE file, const Header& h) {
  FILETIME ft;
  uint64_t t = 0;
  if (h.windows_mtime != 0) {
    t = h.windows_mtime;
  } else if (h.has_unix_time) {
    t = uint64_t{h.unix_time} * 10000000u + 116444736000000000ull;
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
Header g_member;
char g_relative[kMaxName + 64];
wchar_t g_path[kMaxWidePath];

}  // namespace

bool TinyExtractSelf(const wchar_t* destination, TinyReport report, void* context,
                     TinySummary* summary, const char** error) {
  *error = nullptr;
  static wchar_t self_path[kMaxWidePath];
  const DWORD self_len = GetModuleFileNameW(nullptr, self_path, kMaxWidePath);
  if (self_len == 0 || self_len >= kMaxWidePath) {
    *error = "cannot find the program file";
    return false;
  }
  File f;
  f.handle = CreateFileW(self_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size;
  if (f.handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(f.handle, &size)) {
    *error = "cannot read the program file";
    return false;
  }
  f.size = static_cast<uint64_t>(size.QuadPart);
  uint64_t offset = 0;
  if (!FindStart(f, &offset)) {
    CloseHandle(f.handle);
    *error = "no archive is attached to this program";
    return false;
  }
  static wchar_t dest[kMaxWidePath];
  lstrcpynW(dest, destination, kMaxWidePath);
  if (!CreateFolders(dest)) {
    CloseHandle(f.handle);
    *error = "cannot create the destination folder";
    return false;
  }
  Header& h = g_member;
  for (;;) {
    const int r = ReadHeader(f, offset, &h);
    if (r == 0) break;
    if (r < 0) {
      *error = "malformed header";
      break;
    }
    offset = h.data_offset + h.packed;
    g_line = Line{};
    const size_t rel_len =
        h.name_too_long
            ? 0
            : SafeRelativePathInto(std::string_view(h.name, h.name_len), g_relative, kMaxName);
    if (rel_len == 0 || !WidePath(dest, g_relative, rel_len, g_path)) {
      ++summary->refused;
      g_line.Add("refused ");
      g_line.AddName(h.name, h.name_len);
      g_line.Add(" (unsafe name)");
      report(context, g_line.text);
      continue;
    }
    // Where the destination ends in g_path: its own characters and the separator after them.
    size_t root_len = static_cast<size_t>(lstrlenW(dest));
    if (g_path[root_len] == L'\\') ++root_len;
    if (IsMethod(h, 'd')) {
      const Walk walk = CreateFoldersBelow(g_path, root_len);
      if (walk == kWalkDone) {
        ++summary->folders;
      } else if (walk == kWalkRefused) {
        ++summary->refused;
      } else {
        ++summary->failed;
      }
      g_line.Add(walk == kWalkDone ? "folder " : walk == kWalkRefused ? "refused " : "failed ");
      g_line.AddName(g_relative, rel_len);
      if (walk == kWalkRefused) g_line.Add(" (a link or a file lies on its way)");
      if (walk == kWalkFailed) g_line.Add(": cannot create the folder");
      report(context, g_line.text);
      continue;
    }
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
    if (existing != INVALID_FILE_ATTRIBUTES) {
      if (existing & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        walk = kWalkRefused;  // never written through, never replaced
      } else {
        SetFileAttributesW(g_path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(g_path);
      }
    }
    if (walk == kWalkRefused) {
      ++summary->refused;
      g_line.Add("refused ");
      g_line.AddName(g_relative, rel_len);
      g_line.Add(" (a link or a file lies on its way)");
      report(context, g_line.text);
      continue;
    }
    // CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT: whatever appeared in the meantime is neither
    // followed nor overwritten.
    HANDLE out = walk == kWalkDone
                     ? CreateFileW(g_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)
                     : INVALID_HANDLE_VALUE;
    const char* reason = out == INVALID_HANDLE_VALUE ? "cannot create the file" : Decode(f, h, out);
    if (out != INVALID_HANDLE_VALUE) {
      if (!reason) {
        SetTime(out, h);
        if (h.attribute & 1) SetReadOnly(out);
      }
      CloseHandle(out);
      if (reason) DeleteFileW(g_path);
    }
    if (reason) {
      ++summary->failed;
      g_line.Add("failed ");
      g_line.AddName(g_relative, rel_len);
      g_line.Add(": ");
      g_line.Add(reason);
    } else {
      ++summary->files;
      g_line.Add("extracted ");
      g_line.AddName(g_relative, rel_len);
    }
    report(context, g_line.text);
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
