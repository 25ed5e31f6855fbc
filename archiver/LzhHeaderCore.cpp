// The allocation-free core of the header parser (LzhHeader.h): it reads into buffers its callers
// own and fills fixed structs, and links nothing but the name rules and the CRC, so the Windows
// extractor stubs, which link no C++ library, use it as the library does.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "archiver/Crc16.h"
#include "archiver/LzhHeader.h"
#include "archiver/NameSafety.h"
#include "platform/Utf8.h"

namespace tarvo::lzh {
namespace {

// A level-1 header may chain extended headers without end; no real one comes near this.
constexpr uint64_t kMaxExtendedBytes = 1 << 20;
constexpr size_t kLevel2BaseSize = 26;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint64_t Le64(const uint8_t* p) {
  return uint64_t{Le32(p)} | (uint64_t{Le32(p + 4)} << 32);
}

HeaderStatus Bad(const char** reason, const char* why) {
  *reason = why;
  return HeaderStatus::kBad;
}

bool ReadExactly(ByteSource& source, uint64_t offset, uint8_t* out, size_t n) {
  return source.ReadAt(offset, out, n) == n;
}

// Level-0 names use '\' between folders. A Shift-JIS name can hold 0x5C as the second byte of a
// double-byte character, which is no separator; names that are not UTF-8 are read that way.
// Each byte becomes one byte; those from `limit` on are not written.
void Level0NameInto(const uint8_t* stored, size_t n, char* out, size_t limit) {
  const bool sjis = !platform::IsUtf8(std::string_view(reinterpret_cast<const char*>(stored), n));
  for (size_t i = 0; i < n && i < limit; ++i) {
    const uint8_t c = stored[i];
    if (sjis && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < n) {
      out[i] = static_cast<char>(c);
      if (++i < limit) out[i] = static_cast<char>(stored[i]);
    } else {
      out[i] = (c == '\\' || c == 0xFF) ? '/' : static_cast<char>(c);
    }
  }
}

// The state of one walk over extended headers.
struct Extended {
  bool has_header_crc = false;
  uint16_t header_crc = 0;
  size_t header_crc_pos = 0;  // of the CRC field within a level-2 header
};

// One extended header: `p` points at its type byte, `data_size` bytes of data follow it, and
// `data` says where those bytes lie for the name parts.
void ApplyExtended(const uint8_t* p, size_t data_size, NameSpan data, size_t pos_in_header,
                   HeaderFields* h, Extended* ext) {
  const uint8_t* bytes = p + 1;
  data.size = static_cast<uint32_t>(data_size);
  switch (p[0]) {
    case 0x00:
      if (data_size >= 2) {
        ext->has_header_crc = true;
        ext->header_crc = Le16(bytes);
        ext->header_crc_pos = pos_in_header + 1;
      }
      break;
    case 0x01:
      h->file_part = data;
      h->level0_name = false;
      break;
    case 0x02:
      h->folder_part = data;
      h->folder_has_end_separator =
          data_size > 0 && (bytes[data_size - 1] == 0xFF || bytes[data_size - 1] == '/');
      break;
    case 0x40:
      if (data_size >= 1) h->attribute = bytes[0];
      break;
    case 0x41:
      if (data_size >= 16) {
        h->windows_mtime = Le64(bytes + 8);
        h->has_windows_mtime = true;
      }
      break;
    case 0x50:
      if (data_size >= 2) {
        h->unix_mode = Le16(bytes);
        h->has_unix_mode = true;
      }
      break;
    case 0x51:
      if (data_size >= 4) {
        h->unix_gid = Le16(bytes);
        h->unix_uid = Le16(bytes + 2);
        h->has_unix_ids = true;
      }
      break;
    case 0x54:
      if (data_size >= 4) {
        h->unix_time = Le32(bytes);
        h->has_unix_time = true;
      }
      break;
    default:
      break;
  }
}

// The name is the folder part, a '/' between it and the file part unless it ends in one, and the
// file part.
void FinishNameSize(HeaderFields* h) {
  const uint64_t file = h->file_part.size;
  const uint64_t folder = h->folder_part.size;
  h->name_size = file;
  if (folder > 0) h->name_size += folder + (file > 0 && !h->folder_has_end_separator ? 1 : 0);
}

// What follows a level-0 name, from `pos`: the data CRC and what Unix archivers append (OS id
// 'U', a version byte, mtime, mode, uid, gid).
void ReadLevel0Tail(const uint8_t* base, size_t pos, size_t total, HeaderFields* h) {
  if (pos + 2 <= total) {
    h->crc = Le16(base + pos);
    h->has_crc = true;
    pos += 2;
  }
  if (pos < total) h->os_id = base[pos];
  if (h->os_id == 'U' && total - pos >= 12) {
    h->unix_time = Le32(base + pos + 2);
    h->has_unix_time = true;
    h->unix_mode = Le16(base + pos + 6);
    h->has_unix_mode = true;
    h->unix_uid = Le16(base + pos + 8);
    h->unix_gid = Le16(base + pos + 10);
    h->has_unix_ids = true;
  }
}

// The extended headers after a level-1 base header, the first `next` bytes long, at `ext_offset`;
// their sizes add to `*ext_total`. Each is read after the base header in the scratch, so the base
// name stays there; the name parts they hold are taken from the source again when the name is
// copied.
HeaderStatus ReadLevel1Extended(ByteSource& source, uint64_t ext_offset, uint64_t next,
                                uint32_t packed_field, uint8_t* scratch, HeaderFields* h,
                                uint64_t* ext_total, const char** reason) {
  uint8_t* buf = scratch + kHeaderScratchBase;
  Extended ext;  // level 1 defines no header CRC
  while (next != 0) {
    if (next < 3) return Bad(reason, "extended header too short");
    *ext_total += next;
    if (*ext_total > kMaxExtendedBytes || *ext_total > packed_field) {
      return Bad(reason, "extended headers beyond the member");
    }
    if (!ReadExactly(source, ext_offset, buf, next)) {
      return Bad(reason, "truncated extended header");
    }
    ApplyExtended(buf, next - 3, NameSpan{ext_offset + 1, 0, false}, 0, h, &ext);
    ext_offset += next;
    next = Le16(buf + next - 2);
  }
  return HeaderStatus::kHeader;
}

HeaderStatus ParseLevel01(ByteSource& source, uint64_t offset, uint8_t* scratch, HeaderFields* h,
                          const char** reason) {
  uint8_t* base = scratch;
  const size_t total = size_t{base[0]} + 2;
  if (total < 24 || !ReadExactly(source, offset, base, total)) {
    return Bad(reason, "truncated header");
  }
  unsigned sum = 0;
  for (size_t i = 2; i < total; ++i) sum += base[i];
  if ((sum & 0xFF) != base[1]) return Bad(reason, "header checksum mismatch");
  const size_t name_len = base[21];
  const size_t pos = 22 + name_len;
  if (pos > total) return Bad(reason, "name beyond header");
  h->file_part = NameSpan{22, static_cast<uint32_t>(name_len), true};
  h->dos_time = Le32(base + 15);
  h->has_dos_time = true;
  h->attribute = base[19];
  const uint32_t packed_field = Le32(base + 7);
  if (h->level == 0) {
    h->level0_name = true;
    ReadLevel0Tail(base, pos, total, h);
    h->header_size = total;
    h->packed_size = packed_field;
    return HeaderStatus::kHeader;
  }
  if (pos + 5 > total) return Bad(reason, "level-1 header too short");
  h->crc = Le16(base + pos);
  h->has_crc = true;
  h->os_id = base[pos + 2];
  uint64_t ext_total = 0;
  const HeaderStatus status = ReadLevel1Extended(source, offset + total, Le16(base + total - 2),
                                                 packed_field, scratch, h, &ext_total, reason);
  if (status != HeaderStatus::kHeader) return status;
  h->header_size = total + ext_total;
  h->packed_size = packed_field - ext_total;
  return HeaderStatus::kHeader;
}

HeaderStatus ParseLevel2(ByteSource& source, uint64_t offset, uint8_t* scratch, HeaderFields* h,
                         const char** reason) {
  uint8_t* hdr = scratch + kHeaderScratchBase;
  const size_t total = Le16(scratch);
  if (total < kLevel2BaseSize) return Bad(reason, "level-2 header too short");
  if (!ReadExactly(source, offset, hdr, total)) return Bad(reason, "truncated header");
  h->packed_size = Le32(hdr + 7);
  h->unix_time = Le32(hdr + 15);
  h->has_unix_time = true;
  h->attribute = hdr[19];
  h->crc = Le16(hdr + 21);
  h->has_crc = true;
  h->os_id = hdr[23];
  Extended ext;
  size_t pos = kLevel2BaseSize;
  size_t next = Le16(hdr + 24);
  while (next != 0) {
    if (next < 3) return Bad(reason, "extended header too short");
    if (next > total - pos) return Bad(reason, "extended header beyond header");
    ApplyExtended(hdr + pos, next - 3, NameSpan{kHeaderScratchBase + pos + 1, 0, true}, pos, h,
                  &ext);
    pos += next;
    next = Le16(hdr + pos - 2);
  }
  // What follows the last extended header can only be a padding byte.
  if (total - pos > 1) return Bad(reason, "bytes after the extended headers");
  if (ext.has_header_crc) {
    // The CRC is taken over the header with its own field zeroed (the field holds no name part).
    hdr[ext.header_crc_pos] = 0;
    hdr[ext.header_crc_pos + 1] = 0;
    if (Crc16(hdr, total) != ext.header_crc) return Bad(reason, "header CRC mismatch");
    h->has_header_crc = true;
  }
  h->header_size = total;
  return HeaderStatus::kHeader;
}

// Copies the first `limit` bytes of one name part to `out`; 0xFF becomes '/' in a folder part.
// Returns how many it copied, or SIZE_MAX on a read error.
size_t CopyPart(ByteSource& source, const NameSpan& part, const uint8_t* scratch, bool folder,
                char* out, size_t limit) {
  const size_t n = part.size < limit ? part.size : limit;
  if (n == 0) return 0;
  if (part.in_scratch) {
    std::memcpy(out, scratch + part.offset, n);
  } else if (!ReadExactly(source, part.offset, reinterpret_cast<uint8_t*>(out), n)) {
    return SIZE_MAX;
  }
  if (folder) {
    for (size_t i = 0; i < n; ++i) {
      if (static_cast<uint8_t>(out[i]) == 0xFF) out[i] = '/';
    }
  }
  return n;
}

// What checking the candidates of one scan may read, in bytes: a fixed allowance and so much for
// every byte scanned. A candidate costs what its header claims (up to 64 KiB for a level-2 header,
// up to 1 MiB of level-1 extended headers), and a crafted file can hold a failing candidate at
// every few bytes, so without this bound a scan would cost the file's size times the header's.
// Real programs hold few byte runs that look like a method id, each checked at the cost of its
// small header; the allowance covers them many times over.
constexpr uint64_t kScanBudgetBase = uint64_t{1} << 20;
constexpr uint64_t kScanBudgetPerByte = 2;
// What one read costs besides its bytes: a chain of tiny extended headers is read piece by piece.
constexpr uint64_t kScanReadCost = 64;

// The source as the candidates of a scan see it: the bytes the scan already holds are served from
// its buffer (a candidate at every byte must not cost a read of the file each), and every read is
// charged against the scan's allowance. Once that is spent every read fails, so the candidate at
// hand ends as malformed and the scan stops.
class ScanSource : public ByteSource {
 public:
  ScanSource(ByteSource& source, const uint8_t* window, uint64_t allowance)
      : source_(source), window_(window), allowance_(allowance) {}

  void SetWindow(uint64_t offset, size_t size) {
    window_offset_ = offset;
    window_size_ = size;
  }

  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    const uint64_t cost = uint64_t{n} + kScanReadCost;
    if (exhausted_ || cost > allowance_) {
      exhausted_ = true;
      return 0;
    }
    allowance_ -= cost;
    if (offset >= window_offset_ && offset - window_offset_ <= window_size_ &&
        n <= window_size_ - (offset - window_offset_)) {
      std::memcpy(out, window_ + (offset - window_offset_), n);
      return n;
    }
    return source_.ReadAt(offset, out, n);
  }
  uint64_t Size() const override { return source_.Size(); }
  bool failed() const override { return exhausted_ || source_.failed(); }
  bool exhausted() const { return exhausted_; }

 private:
  ByteSource& source_;
  const uint8_t* window_;
  uint64_t window_offset_ = 0;
  size_t window_size_ = 0;
  uint64_t allowance_;
  bool exhausted_ = false;
};

}  // namespace

// Method ids are compared piecewise, never as string literals: the self-extracting stubs link this
// code, and readers that scan a stub for an archive must find no method id in it.
bool IsFolderMethod(const char* m) {
  return m[0] == '-' && m[1] == 'l' && m[2] == 'h' && m[3] == 'd' && m[4] == '-';
}

bool IsStoredMethod(const char* m) {
  if (m[0] != '-' || m[1] != 'l' || m[4] != '-') return false;
  return (m[2] == 'h' && m[3] == '0') || (m[2] == 'z' && m[3] == '4');
}

HeaderStatus ParseHeader(ByteSource& source, uint64_t offset, uint8_t* scratch,
                         HeaderFields* fields, const char** reason) {
  *reason = nullptr;
  *fields = HeaderFields{};
  uint8_t* first = scratch;
  constexpr size_t kFirst = 22;
  const size_t got = source.ReadAt(offset, first, kFirst);
  if (got == 0 || first[0] == 0) {
    return source.failed() ? Bad(reason, "read error") : HeaderStatus::kEnd;
  }
  if (got < kFirst) return Bad(reason, source.failed() ? "read error" : "truncated header");
  if (first[2] != '-' || first[3] != 'l' || first[6] != '-') {
    return Bad(reason, "not a member header");
  }
  HeaderFields& h = *fields;
  std::memcpy(h.method, first + 2, 5);
  h.original_size = Le32(first + 11);
  h.level = first[20];
  h.header_offset = offset;
  HeaderStatus status = HeaderStatus::kBad;
  switch (h.level) {
    case 0:
    case 1:
      status = ParseLevel01(source, offset, scratch, &h, reason);
      break;
    case 2:
      status = ParseLevel2(source, offset, scratch, &h, reason);
      break;
    default:
      return Bad(reason, "unsupported header level");
  }
  if (status != HeaderStatus::kHeader) return status;
  h.data_offset = offset + h.header_size;
  FinishNameSize(&h);
  return HeaderStatus::kHeader;
}

bool CopyHeaderName(ByteSource& source, const HeaderFields& h, const uint8_t* scratch, char* out,
                    size_t capacity) {
  size_t at = 0;
  if (h.folder_part.size > 0) {
    at = CopyPart(source, h.folder_part, scratch, true, out, capacity);
    if (at == SIZE_MAX) return false;
    if (h.file_part.size > 0 && !h.folder_has_end_separator && at < capacity) out[at++] = '/';
  }
  if (h.level0_name) {
    // A level-0 name lies in the base header, always in the scratch.
    Level0NameInto(scratch + h.file_part.offset, h.file_part.size, out + at, capacity - at);
    return true;
  }
  return CopyPart(source, h.file_part, scratch, false, out + at, capacity - at) != SIZE_MAX;
}

bool ScanForArchive(ByteSource& source, uint64_t scan_limit, uint8_t* scan, uint8_t* scratch,
                    uint64_t* start) {
  const uint64_t size = source.Size();
  const uint64_t end = scan_limit < size ? scan_limit : size;
  constexpr size_t kStep = kScanBufferSize - 8;
  ScanSource candidates(source, scan, kScanBudgetBase + kScanBudgetPerByte * end);
  for (uint64_t base = 0; base < end; base += kStep) {
    const size_t got = source.ReadAt(base, scan, kScanBufferSize);
    candidates.SetWindow(base, got);
    for (size_t i = 0; i + 7 <= got && base + i < end; ++i) {
      const uint8_t* p = scan + i;
      if (p[2] != '-' || p[3] != 'l' || (p[4] != 'h' && p[4] != 'z') || p[6] != '-') continue;
      HeaderFields h;
      const char* reason = nullptr;
      if (ParseHeader(candidates, base + i, scratch, &h, &reason) == HeaderStatus::kHeader &&
          h.data_offset <= size && h.packed_size <= size - h.data_offset) {
        *start = base + i;
        return true;
      }
      // Whatever follows is not looked at: the file has cost what a program can.
      if (candidates.exhausted()) return false;
    }
    if (got < kScanBufferSize) break;
  }
  return false;
}

}  // namespace tarvo::lzh
