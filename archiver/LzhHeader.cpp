/*
 * Turns the allocation-free core's parse into a MemberHeader with owned strings, finds where an
 * archive starts, and converts between DOS and Unix time stamps. ReadHeader runs ParseHeader and
 * then CopyHeaderName over one scratch buffer, so the name is copied before that buffer is freed.
 * When asked, it fills in the time stamp the header did not store. A stored Windows FILETIME is
 * tried first, and the DOS and Unix forms are then derived from each other.
 */
#include "archiver/LzhHeader.h"

#include <ctime>
#include <memory>

namespace tarvo::lzh {
namespace {

void FinishTimes(MemberHeader* h) {
  // FILETIMEs before 1970 (below the 1601-to-1970 offset) are left unconverted, so the DOS stamp
  // is used instead.
  if (!h->has_unix_time && h->windows_mtime && *h->windows_mtime >= 116444736000000000ull) {
    // 100 ns ticks become seconds; for example, the offset plus 10000000 gives unix_time 1.
    h->unix_time = static_cast<int64_t>((*h->windows_mtime - 116444736000000000ull) / 10000000);
    h->has_unix_time = true;
  }
  // has_unix_time stays false here, so the next line cannot run for the same header.
  if (h->has_dos_time && !h->has_unix_time) h->unix_time = DosTimeToUnix(h->dos_time);
  if (!h->has_dos_time && h->has_unix_time) h->dos_time = UnixTimeToDos(h->unix_time);
}

}  // namespace

// Method ids are compared piecewise, as in IsFolderMethod: readers that scan a program for an
// archive must find no method id in it.
bool MemberHeader::IsDirectory() const {
  return method.size() == 5 && IsFolderMethod(method.data());
}

bool MemberHeader::IsSupportedMethod() const {
  if (method.size() != 5 || method[0] != '-' || method[1] != 'l' || method[4] != '-') return false;
  if (method[2] == 'h') {
    const char k = method[3];
    return k == '0' || k == '5' || k == '6' || k == '7' || k == 'd';
  }
  // A '-lhd-' folder passes the 'd' case above.
  return method[2] == 'z' && method[3] == '4';  // stored, as -lh0-
}

std::optional<MemberHeader> ReadHeader(ByteSource& source, uint64_t offset, std::string* error,
                                       bool derive_times) {
  if (error) error->clear();
  // Uninitialized: the parser writes every byte it reads.
  const std::unique_ptr<uint8_t[]> scratch(new uint8_t[kHeaderScratchSize]);
  HeaderFields f;
  const char* reason = nullptr;
  const HeaderStatus status = ParseHeader(source, offset, scratch.get(), &f, &reason);
  // kEnd leaves *error empty, since it was cleared on entry.
  if (status != HeaderStatus::kHeader) {
    if (status == HeaderStatus::kBad && error) *error = reason;
    return std::nullopt;
  }
  MemberHeader h;
  // CopyHeaderName writes exactly name_size bytes when the capacity equals it, so the string holds
  // the whole name.
  h.name.resize(f.name_size);
  if (!CopyHeaderName(source, f, scratch.get(), h.name.data(), h.name.size())) {
    if (error) *error = "read error";
    return std::nullopt;
  }
  h.method.assign(f.method, 5);
  h.packed_size = f.packed_size;
  h.original_size = f.original_size;
  h.dos_time = f.dos_time;
  h.has_dos_time = f.has_dos_time;
  h.unix_time = f.unix_time;
  h.has_unix_time = f.has_unix_time;
  h.attribute = f.attribute;
  h.level = f.level;
  h.crc = f.crc;
  h.has_crc = f.has_crc;
  h.os_id = f.os_id;
  h.header_offset = f.header_offset;
  h.header_size = f.header_size;
  h.data_offset = f.data_offset;
  if (f.has_unix_mode) h.unix_mode = f.unix_mode;
  if (f.has_unix_ids) {
    h.unix_uid = f.unix_uid;
    h.unix_gid = f.unix_gid;
  }
  if (f.has_windows_mtime) h.windows_mtime = f.windows_mtime;
  h.has_header_crc = f.has_header_crc;
  if (derive_times) FinishTimes(&h);
  return h;
}

std::optional<uint64_t> FindArchiveStart(ByteSource& source, uint64_t scan_limit) {
  const std::unique_ptr<uint8_t[]> scan(new uint8_t[kScanBufferSize]);
  const std::unique_ptr<uint8_t[]> scratch(new uint8_t[kHeaderScratchSize]);
  uint64_t start = 0;
  if (!ScanForArchive(source, scan_limit, scan.get(), scratch.get(), &start)) return std::nullopt;
  return start;
}

int64_t DosTimeToUnix(uint32_t dos_time) {
  std::tm tm{};
  tm.tm_sec = static_cast<int>((dos_time & 0x1F) * 2);
  tm.tm_min = static_cast<int>((dos_time >> 5) & 0x3F);
  tm.tm_hour = static_cast<int>((dos_time >> 11) & 0x1F);
  tm.tm_mday = static_cast<int>((dos_time >> 16) & 0x1F);
  // DOS months run 1 to 12; tm_mon runs 0 to 11.
  tm.tm_mon = static_cast<int>((dos_time >> 21) & 0x0F) - 1;
  // DOS years count from 1980; tm_year counts from 1900.
  tm.tm_year = static_cast<int>(dos_time >> 25) + 80;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // A date mktime cannot represent becomes 0.
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

uint32_t UnixTimeToDos(int64_t unix_time) {
  const std::time_t t = static_cast<std::time_t>(unix_time);
  const std::tm* tm = std::localtime(&t);
  if (!tm || tm->tm_year < 80) return (1u << 21) | (1u << 16);  // 1980-01-01
  if (tm->tm_year > 80 + 127) return 0xFF9FBF7Du;               // 2107-12-31 23:59:58
  // For example, 2000-03-15 10:20:30 packs as (20<<25)|(3<<21)|(15<<16)|(10<<11)|(20<<5)|15, with
  // seconds halved.
  return (static_cast<uint32_t>(tm->tm_year - 80) << 25) |
         (static_cast<uint32_t>(tm->tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm->tm_mday) << 16) | (static_cast<uint32_t>(tm->tm_hour) << 11) |
         (static_cast<uint32_t>(tm->tm_min) << 5) | static_cast<uint32_t>(tm->tm_sec / 2);
}

}  // namespace tarvo::lzh
