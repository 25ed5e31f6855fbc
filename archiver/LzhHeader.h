// Member headers of LZH archives (levels 0, 1 and 2 with their extended headers): what one header
// says, how to read it from an archive without trusting any size in it, and where an archive starts
// inside a self-extracting program.
//
// There is one parser. Its core (ParseHeader, CopyHeaderName, ScanForArchive) allocates nothing:
// it works in buffers the caller owns and fills a fixed struct, so the Windows extractor stubs,
// which link no C++ library, read headers with it too. ReadHeader and FindArchiveStart are the
// library's convenient forms over the same core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archiver/ByteSource.h"
#include "archiver/NameSafety.h"

namespace tarvo::lzh {

struct MemberHeader {
  std::string method;        // five characters as stored, e.g. "-lh5-", "-lhd-" for a folder
  uint64_t packed_size = 0;  // packed data only; a level-1 header's extended headers excluded
  uint64_t original_size = 0;
  uint32_t dos_time = 0;       // MS-DOS local date-time; derived from unix_time at level 2
  int64_t unix_time = 0;       // seconds since 1970 UTC; derived from dos_time when not stored
  bool has_dos_time = false;   // stored in the header (levels 0, 1)
  bool has_unix_time = false;  // stored in the header (level 2, extended header 0x54, level-0 'U')
  uint8_t attribute = 0;       // MS-DOS attribute bits (level-0 field or extended header 0x40)
  uint8_t level = 0;
  // The path as stored, bytes untouched except separators: the folder part of extended header 0x02
  // joined by '/', and '\' of a level-0 name turned into '/'. Never trusted as a file-system path.
  std::string name;
  uint16_t crc = 0;  // CRC-16 of the original data
  bool has_crc = false;
  uint8_t os_id = 0;           // 'M', 'w', 'W', 'U', ... or 0 when the header holds none
  uint64_t header_offset = 0;  // of the header's first byte in the source
  uint64_t header_size = 0;    // every header byte up to the data, extended headers included
  uint64_t data_offset = 0;    // header_offset + header_size
  std::optional<uint16_t> unix_mode;
  std::optional<uint16_t> unix_uid;
  std::optional<uint16_t> unix_gid;
  std::optional<uint64_t> windows_mtime;  // FILETIME (100 ns since 1601) of extended header 0x41
  bool has_header_crc = false;            // level 2: extended header 0x00 present and verified

  bool IsDirectory() const;
  // True for the methods the decoder reads: stored, -lh5-, -lh6-, -lh7- and folders.
  bool IsSupportedMethod() const;
};

// ---- The allocation-free core ----

// The bytes ParseHeader needs of its caller: room for a level-0/1 base header (at most 257 bytes)
// and, after it, for the largest piece read at once (a level-2 header or one level-1 extended
// header, each at most 65535 bytes).
inline constexpr size_t kHeaderScratchBase = 260;
inline constexpr size_t kHeaderScratchSize = kHeaderScratchBase + 65536;

// The bytes ScanForArchive needs of its caller for the bytes it scans, besides a header scratch.
inline constexpr size_t kScanBufferSize = 64 * 1024 + 8;

// Where one part of a member's name lies after ParseHeader: in the caller's scratch, or (the
// extended headers of level 1, read one after the other) in the source.
struct NameSpan {
  uint64_t offset = 0;
  uint32_t size = 0;
  bool in_scratch = false;
};

// What one member header says, in fixed storage. Fields mean what those of MemberHeader (below)
// mean; a `has_` flag says whether the header holds the field after it. No time is derived.
struct HeaderFields {
  char method[5] = {};
  uint64_t packed_size = 0;
  uint64_t original_size = 0;
  uint32_t dos_time = 0;
  bool has_dos_time = false;
  int64_t unix_time = 0;
  bool has_unix_time = false;
  uint8_t attribute = 0;
  uint8_t level = 0;
  uint16_t crc = 0;
  bool has_crc = false;
  uint8_t os_id = 0;
  uint64_t header_offset = 0;
  uint64_t header_size = 0;
  uint64_t data_offset = 0;
  bool has_unix_mode = false;
  uint16_t unix_mode = 0;
  bool has_unix_ids = false;
  uint16_t unix_uid = 0;
  uint16_t unix_gid = 0;
  bool has_windows_mtime = false;
  uint64_t windows_mtime = 0;
  bool has_header_crc = false;

  // The length of the name CopyHeaderName writes (MemberHeader::name), and where its parts lie.
  uint64_t name_size = 0;
  NameSpan file_part;    // the file name: base header or extended header 0x01
  NameSpan folder_part;  // extended header 0x02, 0xFF between folders; size 0 when none
  bool level0_name = false;
  bool folder_has_end_separator = false;
};

enum class HeaderStatus {
  kHeader,  // a header was read
  kEnd,     // the end of the archive: a 0 byte, or no byte at all, at the offset
  kBad,     // malformed, truncated or inconsistent, or a read error
};

// Reads the member header at `offset` of `source` into `*fields`, working in `scratch`
// (kHeaderScratchSize bytes). With kBad, `*reason` points at a static text. Reads nothing outside
// the source and at most a bounded number of header bytes whatever the sizes in the header claim.
HeaderStatus ParseHeader(ByteSource& source, uint64_t offset, uint8_t* scratch,
                         HeaderFields* fields, const char** reason);

// Writes the member's name to `out`, no NUL: fields.name_size bytes, or its first `capacity`
// bytes when it is longer. Reads from the scratch that ParseHeader filled (unchanged since) and
// from the source. False on a read error.
bool CopyHeaderName(ByteSource& source, const HeaderFields& fields, const uint8_t* scratch,
                    char* out, size_t capacity);

// FindArchiveStart (below) in the caller's buffers: `scan` of kScanBufferSize bytes and `scratch`
// of kHeaderScratchSize. False when no archive is found.
bool ScanForArchive(ByteSource& source, uint64_t scan_limit, uint8_t* scan, uint8_t* scratch,
                    uint64_t* start);

// Methods by their five stored characters, compared piecewise (see IsSupportedMethod).
bool IsFolderMethod(const char* method5);  // -lhd-
bool IsStoredMethod(const char* method5);  // -lh0- and -lz4-

// ---- The library's forms ----

// Reads the member header that starts at `offset` of `source`. Returns nullopt in two cases: at the
// end of the archive (a 0 byte, or no byte at all, at `offset`), with `*error` cleared; and for a
// header that is malformed, truncated or inconsistent (sizes beyond the source, a bad checksum or
// header CRC, an unknown level), with a short reason in `*error`. Reads nothing outside the source
// and at most a bounded number of header bytes whatever the sizes in the header claim.
// With `derive_times` false the time stamp that is not stored (dos_time at level 2, unix_time at
// levels 0 and 1) is left 0: the conversion asks the C library for the local time zone, which can
// cost a system call per member, and a walk over the headers that needs no times skips it.
std::optional<MemberHeader> ReadHeader(ByteSource& source, uint64_t offset, std::string* error,
                                       bool derive_times = true);

// Where the LZH archive begins in `source`: 0 for a plain archive, the offset of its first header
// inside a self-extracting program (a stub with the archive appended). A candidate counts only when
// a whole valid header parses there and its data lies within the source. Scans at most
// `scan_limit` bytes; nullopt when no archive is found. The cost is linear in the bytes scanned:
// checking the candidates may read 1 MiB and twice the bytes scanned, and a file whose candidates
// cost more (a crafted file of overlapping headers, never a real program) is taken for no archive.
std::optional<uint64_t> FindArchiveStart(ByteSource& source,
                                         uint64_t scan_limit = uint64_t{64} << 20);

// MS-DOS local date-time <-> seconds since 1970 UTC, through the local time zone.
int64_t DosTimeToUnix(uint32_t dos_time);
uint32_t UnixTimeToDos(int64_t unix_time);

}  // namespace tarvo::lzh
