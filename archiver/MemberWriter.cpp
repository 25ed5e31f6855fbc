#include "archiver/MemberWriter.h"

#include <algorithm>
#include <optional>

#include "archiver/ArchiveWriter.h"
#include "archiver/BufferedOutput.h"
#include "archiver/Crc16.h"
#include "archiver/HeaderWriter.h"
#include "archiver/LzhEncoder.h"
#include "archiver/WriterBasics.h"

namespace tarvo::lzh {
namespace {

using platform::RandomAccessFile;

constexpr size_t kChunk = 64 * 1024;

// How much to read next of a file of `size` bytes of which `done` are read.
size_t ReadSize(uint64_t done, uint64_t size) {
  return done >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(size - done, kChunk));
}

// A buffer for reading a file of `size` bytes in chunks: no larger than the largest read (most
// members of a backup are small, and a fresh 64 KiB buffer is zeroed for each).
std::vector<uint8_t> ReadBuffer(uint64_t size) {
  return std::vector<uint8_t>(std::max<size_t>(ReadSize(0, size), 1));
}

// A file read from its start, one chunk after the other.
class SequentialInput {
 public:
  explicit SequentialInput(RandomAccessFile& file) : file_(file) {}
  // Reads up to `n` bytes; the count read (0 at the end), or -1 on an error.
  int64_t Read(void* data, size_t n) {
    const int64_t got = file_.ReadAt(position_, data, n);
    if (got > 0) position_ += static_cast<uint64_t>(got);
    return got;
  }
  void Rewind() { position_ = 0; }

 private:
  RandomAccessFile& file_;
  uint64_t position_ = 0;
};

// Packs the file after the header. true: packed smaller than the original; false: packing
// does not pay (given up as soon as the packed data reaches the expected size); nullopt: error.
std::optional<bool> Pack(BufferedOutput& out, SequentialInput& in, uint64_t expected_size,
                         uint64_t* original, uint16_t* crc, std::string* error) {
  bool write_failed = false;
  LzhEncoder encoder([&](const uint8_t* d, size_t n) {
    if (!out.Write(d, n)) write_failed = true;
    return !write_failed;
  });
  std::vector<uint8_t> buf = ReadBuffer(expected_size);
  // The file is read up to the size it had when the add began: one that grows meanwhile (the
  // archive itself, when it is given as a file to add) is taken as it was.
  for (;;) {
    const int64_t got = in.Read(buf.data(), ReadSize(*original, expected_size));
    if (got < 0) return FailWith(error, "cannot read the file"), std::nullopt;
    if (got == 0) break;
    *crc = Crc16(buf.data(), static_cast<size_t>(got), *crc);
    *original += static_cast<uint64_t>(got);
    if (*original > kMaxMemberSize) return FailWith(error, "file of 4 GiB or more"), std::nullopt;
    encoder.Write(buf.data(), static_cast<size_t>(got));
    if (write_failed) return FailWith(error, "cannot write the temporary archive"), std::nullopt;
    // Store instead once packing does not pay: the probe of the first bytes found nothing to
    // gain, or the packed data reached the file's size.
    if (encoder.incompressible() || encoder.packed_size() >= expected_size) return false;
  }
  if (!encoder.Finish() || write_failed) {
    return FailWith(error, "cannot write the temporary archive"), std::nullopt;
  }
  return encoder.packed_size() < *original;
}

bool Store(BufferedOutput& out, SequentialInput& in, uint64_t size, uint64_t* original,
           uint16_t* crc, std::string* error) {
  *original = 0;
  *crc = 0;
  std::vector<uint8_t> buf = ReadBuffer(size);
  for (;;) {
    const int64_t got = in.Read(buf.data(), ReadSize(*original, size));
    if (got < 0) return FailWith(error, "cannot read the file");
    if (got == 0) return true;
    *crc = Crc16(buf.data(), static_cast<size_t>(got), *crc);
    *original += static_cast<uint64_t>(got);
    if (*original > kMaxMemberSize) return FailWith(error, "file of 4 GiB or more");
    if (!out.Write(buf.data(), static_cast<size_t>(got))) {
      return FailWith(error, "cannot write the temporary archive");
    }
  }
}

}  // namespace

uint64_t MemberWriter::position() const {
  return out_.position();
}

bool MemberWriter::Put(const void* data, size_t n) {
  return out_.Write(data, n);
}

bool MemberWriter::AddFile(const NewMember& m, std::string* error) {
  NewHeader h;
  h.name = m.name;
  h.unix_time = m.facts.unix_mtime;
  h.dos_time = m.facts.dos_mtime;
  h.os_id = 'U';  // the stored names are UTF-8, as on Unix systems
  if (options_.keep_attributes) {
    h.attribute = static_cast<uint8_t>(m.facts.attributes & 0x27);
    h.keep_attribute = true;
    h.unix_mode = m.facts.unix_mode
                      ? *m.facts.unix_mode
                      : static_cast<uint16_t>(
                            (m.facts.attributes & platform::kAttrReadOnly) ? 0100444 : 0100644);
  } else {
    // Nothing of the file's attributes or mode is kept: readers give the extracted file their
    // own default mode, and the header is five bytes shorter.
    h.attribute = 0x20;
  }
  const std::optional<std::string> placeholder = BuildHeader(h, options_.header_level);
  if (!placeholder) return FailWith(error, "name too long for the header level: " + m.path);
  const uint64_t header_at = position();
  const uint64_t data_at = header_at + placeholder->size();
  if (!Put(placeholder->data(), placeholder->size())) return FailWith(error, "cannot write");

  auto file = RandomAccessFile::Open(m.path);
  if (!file) return FailWith(error, "cannot open " + m.path);
  SequentialInput in(*file);
  uint64_t original = 0;
  uint16_t crc = 0;
  bool packed = false;
  if (m.facts.size > 0) {
    const auto result = Pack(out_, in, m.facts.size, &original, &crc, error);
    if (!result) return false;
    packed = *result;
  }
  if (!packed) {
    // Stored: start the data again from the beginning of the file.
    in.Rewind();
    if (!out_.CutTo(data_at)) {
      return FailWith(error, "cannot rewind for storing " + m.path);
    }
    if (!Store(out_, in, m.facts.size, &original, &crc, error)) return false;
    h.method = "-lh0-";
  }
  if (original > kMaxMemberSize) return FailWith(error, "file of 4 GiB or more: " + m.path);
  h.packed_size = position() - data_at;
  h.original_size = original;
  h.crc = crc;
  const std::optional<std::string> header = BuildHeader(h, options_.header_level);
  if (!header || header->size() != placeholder->size())
    return FailWith(error, "header changed size");
  if (!out_.Patch(header_at, header->data(), header->size())) {
    return FailWith(error, "cannot write the header of " + m.path);
  }
  added_at_.push_back(header_at);
  return true;
}

}  // namespace tarvo::lzh
