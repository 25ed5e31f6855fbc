#include "archiver/LzhHeader.h"

#include <ctime>
#include <vector>

#include "archiver/Crc16.h"

namespace tarvo::lzh {
namespace {

// A level-1 header may chain extended headers without end; no real one comes near this.
constexpr uint64_t kMaxExtendedBytes = 1 << 20;
constexpr size_t kLevel2BaseSize = 26;
constexpr size_t kScanChunk = 64 * 1024;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint64_t Le64(const uint8_t* p) {
  return uint64_t{Le32(p)} | (uint64_t{Le32(p + 4)} << 32);
}

bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

bool ReadExactly(ByteSource& source, uint64_t offset, uint8_t* out, size_t n) {
  return source.ReadAt(offset, out, n) == n;
}

// Level-0 names use '\' between folders. A Shift-JIS name can hold 0x5C as the second byte of a
// double-byte character, which is no separator; names that are not UTF-8 are read that way.
std::string Level0Name(const std::string& stored) {
  const bool sjis = !IsValidUtf8(stored);
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    const auto c = static_cast<uint8_t>(stored[i]);
    if (sjis && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < stored.size()) {
      out += stored[i];
      out += stored[++i];
    } else if (c == '\\' || c == 0xFF) {
      out += '/';
    } else {
      out += stored[i];
    }
  }
  return out;
}

struct Extended {
  std::string dir;
  std::string file_name;
  bool has_file_name = false;
  bool has_header_crc = false;
  uint16_t header_crc = 0;
  size_t header_crc_pos = 0;  // of the CRC field within a level-2 header
};

// One extended header: `p` points at its type byte, `data_size` bytes of data follow it.
void ApplyExtended(const uint8_t* p, size_t data_size, size_t pos_in_header, MemberHeader* h,
                   Extended* ext) {
  const uint8_t* data = p + 1;
  switch (p[0]) {
    case 0x00:
      if (data_size >= 2) {
        ext->has_header_crc = true;
        ext->header_crc = Le16(data);
        ext->header_crc_pos = pos_in_header + 1;
      }
      break;
    case 0x01:
      ext->file_name.assign(reinterpret_cast<const char*>(data), data_size);
      ext->has_file_name = true;
      break;
    case 0x02:
      ext->dir.clear();
      for (size_t i = 0; i < data_size; ++i) {
        ext->dir += data[i] == 0xFF ? '/' : static_cast<char>(data[i]);
      }
      break;
    case 0x40:
      if (data_size >= 1) h->attribute = data[0];
      break;
    case 0x41:
      if (data_size >= 16) h->windows_mtime = Le64(data + 8);
      break;
    case 0x50:
      if (data_size >= 2) h->unix_mode = Le16(data);
      break;
    case 0x51:
      if (data_size >= 4) {
        h->unix_gid = Le16(data);
        h->unix_uid = Le16(data + 2);
      }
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

void FinishName(MemberHeader* h, const Extended& ext) {
  if (ext.has_file_name) h->name = ext.file_name;
  if (!ext.dir.empty()) {
    std::string dir = ext.dir;
    if (!h->name.empty() && dir.back() != '/') dir += '/';
    h->name = dir + h->name;
  }
}

void FinishTimes(MemberHeader* h) {
  if (!h->has_unix_time && h->windows_mtime && *h->windows_mtime >= 116444736000000000ull) {
    h->unix_time = static_cast<int64_t>((*h->windows_mtime - 116444736000000000ull) / 10000000);
    h->has_unix_time = true;
  }
  if (h->has_dos_time && !h->has_unix_time) h->unix_time = DosTimeToUnix(h->dos_time);
  if (!h->has_dos_time && h->has_unix_time) h->dos_time = UnixTimeToDos(h->unix_time);
}

bool ParseLevel01(ByteSource& source, uint64_t offset, const uint8_t* first, MemberHeader* h,
                  std::string* error) {
  const size_t total = size_t{first[0]} + 2;
  uint8_t base[257 + 2];
  if (total < 24 || !ReadExactly(source, offset, base, total)) {
    return Fail(error, "truncated header");
  }
  unsigned sum = 0;
  for (size_t i = 2; i < total; ++i) sum += base[i];
  if ((sum & 0xFF) != base[1]) return Fail(error, "header checksum mismatch");
  const size_t name_len = base[21];
  size_t pos = 22 + name_len;
  if (pos > total) return Fail(error, "name beyond header");
  const std::string stored(reinterpret_cast<const char*>(base + 22), name_len);
  h->dos_time = Le32(base + 15);
  h->has_dos_time = true;
  h->attribute = base[19];
  const uint32_t packed_field = Le32(base + 7);
  Extended ext;
  if (h->level == 0) {
    h->name = Level0Name(stored);
    if (pos + 2 <= total) {
      h->crc = Le16(base + pos);
      h->has_crc = true;
      pos += 2;
    }
    // Unix archivers append: OS id 'U', a version byte, mtime, mode, uid, gid.
    if (pos < total) h->os_id = base[pos];
    if (h->os_id == 'U' && total - pos >= 12) {
      h->unix_time = Le32(base + pos + 2);
      h->has_unix_time = true;
      h->unix_mode = Le16(base + pos + 6);
      h->unix_uid = Le16(base + pos + 8);
      h->unix_gid = Le16(base + pos + 10);
    }
    h->header_size = total;
    h->packed_size = packed_field;
  } else {
    if (pos + 5 > total) return Fail(error, "level-1 header too short");
    h->name = stored;
    h->crc = Le16(base + pos);
    h->has_crc = true;
    h->os_id = base[pos + 2];
    uint64_t next = Le16(base + total - 2);
    uint64_t ext_offset = offset + total;
    uint64_t ext_total = 0;
    std::vector<uint8_t> buf;
    while (next != 0) {
      if (next < 3) return Fail(error, "extended header too short");
      ext_total += next;
      if (ext_total > kMaxExtendedBytes || ext_total > packed_field) {
        return Fail(error, "extended headers beyond the member");
      }
      buf.resize(next);
      if (!ReadExactly(source, ext_offset, buf.data(), next)) {
        return Fail(error, "truncated extended header");
      }
      ApplyExtended(buf.data(), next - 3, 0, h, &ext);
      ext_offset += next;
      next = Le16(buf.data() + next - 2);
    }
    ext.has_header_crc = false;  // level 1 defines no header CRC
    h->header_size = total + ext_total;
    h->packed_size = packed_field - ext_total;
    FinishName(h, ext);
  }
  return true;
}

bool ParseLevel2(ByteSource& source, uint64_t offset, const uint8_t* first, MemberHeader* h,
                 std::string* error) {
  const size_t total = Le16(first);
  if (total < kLevel2BaseSize) return Fail(error, "level-2 header too short");
  std::vector<uint8_t> hdr(total);
  if (!ReadExactly(source, offset, hdr.data(), total)) return Fail(error, "truncated header");
  h->packed_size = Le32(hdr.data() + 7);
  h->unix_time = Le32(hdr.data() + 15);
  h->has_unix_time = true;
  h->attribute = hdr[19];
  h->crc = Le16(hdr.data() + 21);
  h->has_crc = true;
  h->os_id = hdr[23];
  Extended ext;
  size_t pos = kLevel2BaseSize;
  size_t next = Le16(hdr.data() + 24);
  while (next != 0) {
    if (next < 3) return Fail(error, "extended header too short");
    if (next > total - pos) return Fail(error, "extended header beyond header");
    ApplyExtended(hdr.data() + pos, next - 3, pos, h, &ext);
    pos += next;
    next = Le16(hdr.data() + pos - 2);
  }
  // What follows the last extended header can only be a padding byte.
  if (total - pos > 1) return Fail(error, "bytes after the extended headers");
  if (ext.has_header_crc) {
    hdr[ext.header_crc_pos] = 0;
    hdr[ext.header_crc_pos + 1] = 0;
    if (Crc16(hdr.data(), total) != ext.header_crc) return Fail(error, "header CRC mismatch");
    h->has_header_crc = true;
  }
  h->header_size = total;
  FinishName(h, ext);
  return true;
}

}  // namespace

// Method ids are compared piecewise, never as string literals: the self-extracting stubs link this
// code, and readers that scan a stub for an archive must find no method id in it.
bool MemberHeader::IsDirectory() const {
  return method.size() == 5 && method[0] == '-' && method[1] == 'l' && method[2] == 'h' &&
         method[3] == 'd' && method[4] == '-';
}

bool MemberHeader::IsSupportedMethod() const {
  if (method.size() != 5 || method[0] != '-' || method[1] != 'l' || method[4] != '-') return false;
  if (method[2] == 'h') {
    const char k = method[3];
    return k == '0' || k == '5' || k == '6' || k == '7' || k == 'd';
  }
  return method[2] == 'z' && method[3] == '4';  // stored, as -lh0-
}

std::optional<MemberHeader> ReadHeader(ByteSource& source, uint64_t offset, std::string* error,
                                       bool derive_times) {
  if (error) error->clear();
  uint8_t first[22];
  const size_t got = source.ReadAt(offset, first, sizeof first);
  if (got == 0 || first[0] == 0) {
    if (source.failed()) Fail(error, "read error");
    return std::nullopt;
  }
  if (got < sizeof first) {
    Fail(error, source.failed() ? "read error" : "truncated header");
    return std::nullopt;
  }
  if (first[2] != '-' || first[3] != 'l' || first[6] != '-') {
    Fail(error, "not a member header");
    return std::nullopt;
  }
  MemberHeader h;
  h.method.assign(reinterpret_cast<const char*>(first + 2), 5);
  h.original_size = Le32(first + 11);
  h.level = first[20];
  h.header_offset = offset;
  bool ok = false;
  switch (h.level) {
    case 0:
    case 1:
      ok = ParseLevel01(source, offset, first, &h, error);
      break;
    case 2:
      ok = ParseLevel2(source, offset, first, &h, error);
      break;
    default:
      Fail(error, "unsupported header level");
      break;
  }
  if (!ok) return std::nullopt;
  h.data_offset = offset + h.header_size;
  if (derive_times) FinishTimes(&h);
  return h;
}

std::optional<uint64_t> FindArchiveStart(ByteSource& source, uint64_t scan_limit) {
  const uint64_t size = source.Size();
  const uint64_t end = scan_limit < size ? scan_limit : size;
  auto valid_at = [&](uint64_t offset) {
    std::string error;
    const auto h = ReadHeader(source, offset, &error);
    return h && h->data_offset <= size && h->packed_size <= size - h->data_offset;
  };
  std::vector<uint8_t> chunk(kScanChunk + 8);
  for (uint64_t base = 0; base < end; base += kScanChunk) {
    const size_t got = source.ReadAt(base, chunk.data(), chunk.size());
    for (size_t i = 0; i + 7 <= got && base + i < end; ++i) {
      const uint8_t* p = chunk.data() + i;
      if (p[2] == '-' && p[3] == 'l' && (p[4] == 'h' || p[4] == 'z') && p[6] == '-' &&
          valid_at(base + i)) {
        return base + i;
      }
    }
    if (got < chunk.size()) break;
  }
  return std::nullopt;
}

int64_t DosTimeToUnix(uint32_t dos_time) {
  std::tm tm{};
  tm.tm_sec = static_cast<int>((dos_time & 0x1F) * 2);
  tm.tm_min = static_cast<int>((dos_time >> 5) & 0x3F);
  tm.tm_hour = static_cast<int>((dos_time >> 11) & 0x1F);
  tm.tm_mday = static_cast<int>((dos_time >> 16) & 0x1F);
  tm.tm_mon = static_cast<int>((dos_time >> 21) & 0x0F) - 1;
  tm.tm_year = static_cast<int>(dos_time >> 25) + 80;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

uint32_t UnixTimeToDos(int64_t unix_time) {
  const std::time_t t = static_cast<std::time_t>(unix_time);
  const std::tm* tm = std::localtime(&t);
  if (!tm || tm->tm_year < 80) return (1u << 21) | (1u << 16);  // 1980-01-01
  if (tm->tm_year > 80 + 127) return 0xFF9FBF7Du;               // 2107-12-31 23:59:58
  return (static_cast<uint32_t>(tm->tm_year - 80) << 25) |
         (static_cast<uint32_t>(tm->tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm->tm_mday) << 16) | (static_cast<uint32_t>(tm->tm_hour) << 11) |
         (static_cast<uint32_t>(tm->tm_min) << 5) | static_cast<uint32_t>(tm->tm_sec / 2);
}

}  // namespace tarvo::lzh
