// Reads the members of an LZH archive, plain or self-extracting: their headers, their raw header
// and packed bytes (to carry a member over into another archive untouched), and their contents
// decoded and checked against the stored CRC. Memory stays bounded whatever the member sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archiver/ByteSource.h"
#include "archiver/LzhHeader.h"

namespace tarvo::lzh {

// Receives bytes in order; returning false stops the operation, which then fails.
using ByteSink = std::function<bool(const uint8_t* data, size_t n)>;

class ArchiveReader {
 public:
  // Reads from `source`, which the caller keeps alive. The archive starts at `start`.
  ArchiveReader(ByteSource& source, uint64_t start = 0);
  ~ArchiveReader();

  // Opens an archive file (UTF-8 path). A self-extracting archive is found inside its program.
  // nullptr with a reason in `*error` when the file cannot be read or holds no archive.
  static std::unique_ptr<ArchiveReader> OpenFile(const std::string& path, std::string* error);
  // The same for a source already open (the reader owns it); `path` names it in messages.
  static std::unique_ptr<ArchiveReader> OpenSource(std::unique_ptr<ByteSource> source,
                                                   const std::string& path, std::string* error);

  // The next member's header, or nullopt: at the end of the archive with `*error` cleared, or on
  // a malformed header with a reason in `*error` (the reader then stays at its end).
  std::optional<MemberHeader> Next(std::string* error);

  // The header bytes of `member` exactly as stored, extended headers included.
  bool ReadRawHeader(const MemberHeader& member, std::string* out, std::string* error);
  // The packed bytes of `member` as stored, streamed into `sink`.
  bool CopyRawData(const MemberHeader& member, const ByteSink& sink, std::string* error);
  // The member's original bytes into `sink`; fails on an unsupported method, malformed data or a
  // CRC mismatch (after the sink has seen the data: a caller that writes a file removes it then).
  bool Decode(const MemberHeader& member, const ByteSink& sink, std::string* error);
  // Decodes every member into nothing: the archive's own check.
  bool TestAll(std::string* error);

  // Whether Next derives the time stamp a header does not store (see ReadHeader); on by default.
  // Walks that look at names and sizes only turn it off.
  void set_derive_times(bool derive) { derive_times_ = derive; }

  uint64_t start() const { return start_; }
  // Offset just past the last member read so far (where the end byte of the archive lies once
  // Next has returned the end).
  uint64_t position() const { return position_; }
  ByteSource& source() { return source_; }

 private:
  ByteSource& source_;
  std::unique_ptr<ByteSource> owned_source_;
  uint64_t start_;
  uint64_t position_;
  bool at_end_ = false;
  bool derive_times_ = true;
};

}  // namespace tarvo::lzh
