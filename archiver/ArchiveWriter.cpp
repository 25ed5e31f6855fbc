#include "archiver/ArchiveWriter.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/Crc16.h"
#include "archiver/FileIo.h"
#include "archiver/HeaderWriter.h"
#include "archiver/LzhEncoder.h"

namespace tarvo::lzh {
namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr uint64_t kMaxMemberSize = 0xFFFFFFFFull;  // the size fields hold 32 bits

bool Fail(std::string* error, std::string reason) {
  *error = std::move(reason);
  return false;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct NewMember {
  std::string path;
  std::string name;  // stored name: the path's name part
  FileFacts facts;
  bool written = false;
};

// Everything one run of AddToArchive writes into the temporary file.
class Builder {
 public:
  Builder(OutputFile& out, const AddOptions& options) : out_(out), options_(options) {}

  uint64_t position() const { return position_; }

  bool Put(const void* data, size_t n) {
    if (!out_.Write(data, n)) return false;
    position_ += n;
    return true;
  }

  bool CopyMember(ArchiveReader& reader, const MemberHeader& member, std::string* error) {
    std::string raw;
    if (!reader.ReadRawHeader(member, &raw, error)) return false;
    if (!Put(raw.data(), raw.size())) return Fail(error, "cannot write the temporary archive");
    return reader.CopyRawData(
        member, [this](const uint8_t* d, size_t n) { return Put(d, n); }, error);
  }

  bool AddFile(const NewMember& m, std::string* error) {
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
                        : static_cast<uint16_t>((m.facts.attributes & 1) ? 0100444 : 0100644);
    } else {
      h.attribute = 0x20;
      h.unix_mode = 0100644;
    }
    const std::optional<std::string> placeholder = BuildHeader(h, options_.header_level);
    if (!placeholder) return Fail(error, "name too long for the header level: " + m.path);
    const uint64_t header_at = position_;
    const uint64_t data_at = header_at + placeholder->size();
    if (!Put(placeholder->data(), placeholder->size())) return Fail(error, "cannot write");

    auto in = InputFile::Open(m.path);
    if (!in) return Fail(error, "cannot open " + m.path);
    uint64_t original = 0;
    uint16_t crc = 0;
    bool packed = false;
    if (m.facts.size > 0) {
      const auto result = Pack(*in, m.facts.size, &original, &crc, error);
      if (!result) return false;
      packed = *result;
    }
    if (!packed) {
      // Stored: start the data again from the beginning of the file.
      if (!out_.Seek(data_at) || !out_.Truncate(data_at) || !in->Seek(0)) {
        return Fail(error, "cannot rewind for storing " + m.path);
      }
      position_ = data_at;
      if (!Store(*in, &original, &crc, error)) return false;
      h.method = "-lh0-";
    }
    if (original > kMaxMemberSize) return Fail(error, "file of 4 GiB or more: " + m.path);
    h.packed_size = position_ - data_at;
    h.original_size = original;
    h.crc = crc;
    const std::optional<std::string> header = BuildHeader(h, options_.header_level);
    if (!header || header->size() != placeholder->size()) return Fail(error, "header changed size");
    if (!out_.Seek(header_at) || !out_.Write(header->data(), header->size()) ||
        !out_.Seek(position_)) {
      return Fail(error, "cannot write the header of " + m.path);
    }
    return true;
  }

 private:
  // Packs the file after the header. true: packed smaller than the original; false: packing
  // does not pay (given up as soon as the packed data reaches the expected size); nullopt: error.
  std::optional<bool> Pack(InputFile& in, uint64_t expected_size, uint64_t* original, uint16_t* crc,
                           std::string* error) {
    bool write_failed = false;
    LzhEncoder encoder([&](const uint8_t* d, size_t n) {
      if (!Put(d, n)) write_failed = true;
      return !write_failed;
    });
    std::vector<uint8_t> buf(kChunk);
    for (;;) {
      const int64_t got = in.Read(buf.data(), buf.size());
      if (got < 0) return Fail(error, "cannot read the file"), std::nullopt;
      if (got == 0) break;
      *crc = Crc16(buf.data(), static_cast<size_t>(got), *crc);
      *original += static_cast<uint64_t>(got);
      if (*original > kMaxMemberSize) return Fail(error, "file of 4 GiB or more"), std::nullopt;
      encoder.Write(buf.data(), static_cast<size_t>(got));
      if (write_failed) return Fail(error, "cannot write the temporary archive"), std::nullopt;
      // Store instead once packing does not pay: the probe of the first bytes found nothing to
      // gain, or the packed data reached the file's size.
      if (encoder.incompressible() || encoder.packed_size() >= expected_size) return false;
    }
    if (!encoder.Finish() || write_failed) {
      return Fail(error, "cannot write the temporary archive"), std::nullopt;
    }
    return encoder.packed_size() < *original;
  }

  bool Store(InputFile& in, uint64_t* original, uint16_t* crc, std::string* error) {
    *original = 0;
    *crc = 0;
    std::vector<uint8_t> buf(kChunk);
    for (;;) {
      const int64_t got = in.Read(buf.data(), buf.size());
      if (got < 0) return Fail(error, "cannot read the file");
      if (got == 0) return true;
      *crc = Crc16(buf.data(), static_cast<size_t>(got), *crc);
      *original += static_cast<uint64_t>(got);
      if (*original > kMaxMemberSize) return Fail(error, "file of 4 GiB or more");
      if (!Put(buf.data(), static_cast<size_t>(got))) {
        return Fail(error, "cannot write the temporary archive");
      }
    }
  }

  OutputFile& out_;
  const AddOptions& options_;
  uint64_t position_ = 0;
};

// A temporary file beside the archive, created new so no other file is ever overwritten.
std::unique_ptr<OutputFile> CreateTemporary(const std::string& archive, std::string* temp_path) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(archive);
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = folder + "unlha" + std::to_string((stamp + counter++ * 7919) % 1000000) + ".tmp";
    if (auto out = OutputFile::CreateNew(*temp_path)) return out;
    if (!PathExists(*temp_path)) break;  // not a name clash: the folder is not writable
  }
  return nullptr;
}

// Reads the finished temporary archive back: the members in the expected number, each header
// sound, each member's data decoded and checked against its CRC.
bool Verify(const std::string& path, size_t expected_members, std::string* error) {
  std::string reason;
  auto reader = ArchiveReader::OpenFile(path, &reason);
  if (!reader) return Fail(error, "check failed: " + reason);
  if (reader->start() != 0) return Fail(error, "check failed: archive does not start at 0");
  size_t count = 0;
  while (auto member = reader->Next(&reason)) {
    ++count;
    // Foreign members in a method the decoder does not know were copied unchanged; their
    // headers parsed, which is all that can be checked of them.
    if (!member->IsSupportedMethod()) continue;
    if (!reader->Decode(*member, nullptr, &reason)) return Fail(error, "check failed: " + reason);
  }
  if (!reason.empty()) return Fail(error, "check failed: " + reason);
  if (count != expected_members) return Fail(error, "check failed: member count");
  return true;
}

bool WriteArchive(const std::string& archive, std::vector<NewMember>& members,
                  const AddOptions& options, OutputFile& out, size_t* member_count,
                  std::string* error) {
  Builder builder(out, options);
  size_t count = 0;
  if (PathExists(archive)) {
    std::string reason;
    auto reader = ArchiveReader::OpenFile(archive, &reason);
    if (!reader) return Fail(error, "not an LZH archive: " + reason);
    if (reader->start() != 0) return Fail(error, "the archive is a self-extracting program");
    while (auto member = reader->Next(&reason)) {
      NewMember* replacement = nullptr;
      for (auto& m : members) {
        if (SameMemberName(m.name, member->name)) replacement = &m;
      }
      if (replacement == nullptr) {
        if (!builder.CopyMember(*reader, *member, error)) return false;
        ++count;
      } else if (!replacement->written) {
        if (!builder.AddFile(*replacement, error)) return false;
        replacement->written = true;
        ++count;
      }
    }
    if (!reason.empty()) return Fail(error, "damaged archive: " + reason);
  }
  for (auto& m : members) {
    if (m.written) continue;
    if (!builder.AddFile(m, error)) return false;
    m.written = true;
    ++count;
  }
  const uint8_t end = 0;
  if (!builder.Put(&end, 1) || !out.Sync() || !out.Close()) {
    return Fail(error, "cannot write the temporary archive");
  }
  *member_count = count;
  return true;
}

}  // namespace

bool SameMemberName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool AddToArchive(const std::string& archive, const std::vector<std::string>& files,
                  const AddOptions& options, std::string* error) {
  if (options.header_level < 0 || options.header_level > 2) {
    return Fail(error, "unknown header level");
  }
  // Everything that can be checked before writing is checked first.
  std::vector<NewMember> members;
  for (const std::string& path : files) {
    const auto facts = StatFile(path);
    if (!facts || !facts->is_regular) return Fail(error, "no such file: " + path);
    if (facts->size > kMaxMemberSize) return Fail(error, "file of 4 GiB or more: " + path);
    NewMember m{path, NameOf(path), *facts};
    if (m.name.empty()) return Fail(error, "no file name in " + path);
    // The same name twice in one command: the later file wins, as it would in two commands.
    for (auto it = members.begin(); it != members.end(); ++it) {
      if (SameMemberName(it->name, m.name)) {
        members.erase(it);
        break;
      }
    }
    members.push_back(std::move(m));
  }
  if (const auto old = StatFile(archive)) {
    if (!old->is_regular) return Fail(error, "the archive path is not a file: " + archive);
    if (old->attributes & 1) return Fail(error, "the archive is read-only: " + archive);
  }

  std::string temp;
  auto out = CreateTemporary(archive, &temp);
  if (!out) return Fail(error, "cannot create a temporary file beside " + archive);
  size_t count = 0;
  bool ok = WriteArchive(archive, members, options, *out, &count, error);
  out.reset();
  ok = ok && Verify(temp, count, error);
  if (ok && !RenameReplacing(temp, archive)) ok = Fail(error, "cannot replace " + archive);
  if (!ok) RemoveFile(temp);
  return ok;
}

}  // namespace tarvo::lzh
