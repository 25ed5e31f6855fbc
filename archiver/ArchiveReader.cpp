/*
 * Reads an LZH archive member by member from a ByteSource. OpenFile and OpenSource find where the
 * archive begins, Next parses one header at position_ and moves past that member's packed bytes
 * without reading them, and Decode streams those bytes, through an LzhDecoder or as a plain copy,
 * into a CrcOutput that counts them and accumulates the CRC before passing them on. All reads use
 * ReadAt with explicit offsets, so decoding a member does not move the header walk. Once Next
 * meets the end or a bad header, at_end_ stays set and every later call returns nullopt.
 */
#include "archiver/ArchiveReader.h"

#include <vector>

#include "archiver/Crc16.h"
#include "archiver/LzhDecoder.h"

namespace tarvo::lzh {
namespace {

// Buffer size of CopyRawData, so copying a member of any size holds at most 64 KiB at a time.
constexpr size_t kChunk = 64 * 1024;

// Sets `*error` only when a pointer is given and always returns false, so callers can write
// `return Fail(...)`.
bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

// Packed bytes of one member, pulled in order.
class MemberInput : public DecoderInput {
 public:
  MemberInput(ByteSource& source, uint64_t offset, uint64_t size)
      : source_(source), offset_(offset), left_(size) {}
  size_t Read(uint8_t* out, size_t n) override {
    // Clamping to left_ keeps the decoder inside this member's packed bytes; it never reads into
    // the next header.
    if (n > left_) n = static_cast<size_t>(left_);
    // A short read at a truncated file returns fewer bytes, which the decoder sees and reports as
    // a data error.
    const size_t got = source_.ReadAt(offset_, out, n);
    offset_ += got;
    left_ -= got;
    return got;
  }

 private:
  ByteSource& source_;
  uint64_t offset_;
  uint64_t left_;
};

class CrcOutput : public DecoderOutput {
 public:
  explicit CrcOutput(const ByteSink& sink) : sink_(sink) {}
  bool Write(const uint8_t* data, size_t n) override {
    // CRC and count are updated before the sink sees the bytes; an empty sink, as TestAll passes,
    // only counts and checks.
    crc_ = Crc16(data, n, crc_);
    total_ += n;
    return !sink_ || sink_(data, n);
  }
  uint16_t crc() const { return crc_; }
  uint64_t total() const { return total_; }

 private:
  // Held by reference: the ByteSink given to the constructor must outlive this output.
  const ByteSink& sink_;
  uint16_t crc_ = 0;
  uint64_t total_ = 0;
};

bool LooksLikeHeader(ByteSource& source) {
  uint8_t head[7];
  // Checks bytes 2, 3 and 6 only: a method field such as "-lh5-" at offsets 2 to 6 has '-' at 2,
  // 'l' at 3 and '-' at 6.
  return source.ReadAt(0, head, sizeof head) == sizeof head && head[2] == '-' && head[3] == 'l' &&
         head[6] == '-';
}

}  // namespace

ArchiveReader::ArchiveReader(ByteSource& source, uint64_t start)
    : source_(source), start_(start), position_(start) {}

ArchiveReader::~ArchiveReader() = default;

std::unique_ptr<ArchiveReader> ArchiveReader::OpenFile(const std::string& path,
                                                       std::string* error) {
  std::unique_ptr<ByteSource> source = FileSource::Open(path);
  if (!source) {
    Fail(error, "cannot open " + path);
    return nullptr;
  }
  return OpenSource(std::move(source), path, error);
}

std::unique_ptr<ArchiveReader> ArchiveReader::OpenSource(std::unique_ptr<ByteSource> source,
                                                         const std::string& path,
                                                         std::string* error) {
  uint64_t start = 0;
  // A plain archive starts with a header, and its errors are reported as such; anything else may
  // be a program with an archive appended.
  if (!LooksLikeHeader(*source)) {
    const auto found = FindArchiveStart(*source);
    if (!found) {
      Fail(error, "no LZH archive in " + path);
      return nullptr;
    }
    start = *found;
  }
  auto reader = std::make_unique<ArchiveReader>(*source, start);
  // Ownership moves after construction; the object itself does not move, so the reference source_
  // still points at it.
  reader->owned_source_ = std::move(source);
  return reader;
}

std::optional<MemberHeader> ArchiveReader::Next(std::string* error) {
  if (error) error->clear();
  if (at_end_) return std::nullopt;
  std::string reason;
  auto header = ReadHeader(source_, position_, &reason, derive_times_);
  if (!header) {
    at_end_ = true;
    // A nullopt with an empty reason is the archive's normal end; only a reason makes it an error.
    if (!reason.empty()) Fail(error, reason + " at offset " + std::to_string(position_));
    return std::nullopt;
  }
  // Data cut short is found when the member is decoded, as a data error of that member; the
  // listing still shows it.
  position_ = header->data_offset + header->packed_size;
  return header;
}

bool ArchiveReader::ReadRawHeader(const MemberHeader& member, std::string* out,
                                  std::string* error) {
  out->assign(static_cast<size_t>(member.header_size), '\0');
  if (source_.ReadAt(member.header_offset, out->data(), out->size()) != out->size()) {
    return Fail(error, "cannot read the header of " + member.name);
  }
  return true;
}

bool ArchiveReader::CopyRawData(const MemberHeader& member, const ByteSink& sink,
                                std::string* error) {
  std::vector<uint8_t> buf(kChunk);
  uint64_t offset = member.data_offset;
  uint64_t left = member.packed_size;
  while (left > 0) {
    // Example: 150000 packed bytes are read as 65536, 65536, then 18928.
    const size_t want = left < kChunk ? static_cast<size_t>(left) : kChunk;
    if (source_.ReadAt(offset, buf.data(), want) != want) {
      return Fail(error, "truncated data in " + member.name);
    }
    if (!sink(buf.data(), want)) return Fail(error, "output failed for " + member.name);
    offset += want;
    left -= want;
  }
  return true;
}

bool ArchiveReader::Decode(const MemberHeader& member, const ByteSink& sink, std::string* error) {
  if (member.IsDirectory()) return true;
  // Nothing to decode, whatever the method: an empty file.
  if (member.original_size == 0 && member.packed_size == 0) {
    // An empty file's CRC is 0, so any other stored CRC means damage.
    if (member.has_crc && member.crc != 0) return Fail(error, "CRC error in " + member.name);
    return true;
  }
  if (!member.IsSupportedMethod()) {
    return Fail(error, "unsupported method " + member.method + " for " + member.name);
  }
  CrcOutput output(sink);
  // Zero window bits is how a stored method shows itself.
  const int window_bits = LzhDecoder::WindowBitsOf(member.method.c_str());
  if (window_bits == 0) {
    // Stored: the packed bytes are the data.
    if (member.packed_size != member.original_size) {
      return Fail(error, "stored size mismatch for " + member.name);
    }
    std::string reason;
    if (!CopyRawData(
            member, [&](const uint8_t* d, size_t n) { return output.Write(d, n); }, &reason)) {
      return Fail(error, reason);
    }
  } else {
    MemberInput input(source_, member.data_offset, member.packed_size);
    auto decoder = std::make_unique<LzhDecoder>();
    const char* reason = nullptr;
    if (!decoder->Decode(window_bits, input, member.packed_size, member.original_size, output,
                         &reason)) {
      return Fail(error, std::string("data error in ") + member.name + ": " + reason);
    }
  }
  // Catches a decoder that stops early without an error, producing fewer bytes than the header
  // promises.
  if (output.total() != member.original_size) {
    return Fail(error, "size mismatch for " + member.name);
  }
  if (member.has_crc && output.crc() != member.crc) {
    return Fail(error, "CRC error in " + member.name);
  }
  return true;
}

bool ArchiveReader::TestAll(std::string* error) {
  std::string reason;
  while (auto member = Next(&reason)) {
    // A nullptr sink makes CrcOutput discard the bytes; the first failing member ends the test.
    if (!Decode(*member, nullptr, error)) return false;
  }
  if (!reason.empty()) return Fail(error, reason);
  return true;
}

}  // namespace tarvo::lzh
