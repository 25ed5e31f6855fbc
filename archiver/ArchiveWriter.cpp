#include "archiver/ArchiveWriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/ByteSource.h"
#include "archiver/Crc16.h"
#include "archiver/HeaderWriter.h"
#include "archiver/LzhEncoder.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace tarvo::lzh {
namespace {

using platform::FileFacts;
using platform::FileStamp;
using platform::RandomAccessFile;
using platform::ReadWriteFile;
using platform::StatFile;

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kWriteBuffer = 256 * 1024;
constexpr uint64_t kMaxMemberSize = 0xFFFFFFFFull;  // the size fields hold 32 bits

bool Fail(std::string* error, std::string reason) {
  *error = std::move(reason);
  return false;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where the name part of `path` begins: after its last '/' (which separates on every system, and
// which callers use in the paths they give) or after the last separator of the system's own
// (FileNamePart: on Windows '\\' and ':'), whichever comes later.
size_t NameStart(const std::string& path) {
  const size_t system_at = path.size() - platform::FileNamePart(path).size();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? system_at : std::max(slash + 1, system_at);
}

// The folder part of `path` including its last separator, and the name part after it.
std::string FolderOf(const std::string& path) {
  return path.substr(0, NameStart(path));
}
std::string NameOf(const std::string& path) {
  return path.substr(NameStart(path));
}

struct NewMember {
  std::string path;
  std::string name;  // stored name: the path's name part
  FileFacts facts;
  bool written = false;
};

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

// The output, written through a buffer so that headers and small members cost no system call of
// their own. A header patched while it is still in the buffer is patched there. Writing starts at
// `start` (where the file is positioned already).
//
// One byte may be held back (HoldByte): the file gets 0 there, whatever is written, until
// ReleaseHeldByte writes the real value. Members appended in place use it for the end byte of
// the old archive, so that the archive reads as the old one until the new members are whole.
class BufferedOutput {
 public:
  explicit BufferedOutput(ReadWriteFile& out, uint64_t start = 0) : out_(out), flushed_(start) {
    buffer_.reserve(kWriteBuffer);
  }

  void HoldByte(uint64_t offset) { held_at_ = offset; }
  // Writes the held byte's real value into the file (the caller syncs).
  bool ReleaseHeldByte() {
    if (!Flush() || !held_at_) return false;
    const uint64_t at = *held_at_;
    held_at_.reset();
    if (!out_.Seek(at) || !out_.Write(&held_value_, 1) || !out_.Seek(flushed_)) {
      return failed_ = true, false;
    }
    return true;
  }

  uint64_t position() const { return flushed_ + buffer_.size(); }

  bool Write(const void* data, size_t n) {
    if (failed_) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (buffer_.size() + n > kWriteBuffer) {
      if (!Flush()) return false;
      if (n >= kWriteBuffer) {
        if (!WriteToFile(flushed_, p, n)) return failed_ = true, false;
        flushed_ += n;
        return true;
      }
    }
    buffer_.insert(buffer_.end(), p, p + n);
    return true;
  }

  bool Flush() {
    if (failed_) return false;
    if (buffer_.empty()) return true;
    if (!WriteToFile(flushed_, buffer_.data(), buffer_.size())) return failed_ = true, false;
    flushed_ += buffer_.size();
    buffer_.clear();
    return true;
  }

  // Overwrites `n` bytes written earlier at `offset`; the output goes on at its end.
  bool Patch(uint64_t offset, const void* data, size_t n) {
    if (failed_) return false;
    if (offset >= flushed_ && offset + n <= position()) {
      std::memcpy(buffer_.data() + (offset - flushed_), data, n);
      return true;
    }
    if (!Flush() || !out_.Seek(offset) || !WriteToFile(offset, data, n) || !out_.Seek(flushed_)) {
      return failed_ = true, false;
    }
    return true;
  }

  // Cuts the output back to its first `size` bytes.
  bool CutTo(uint64_t size) {
    if (failed_) return false;
    if (size >= flushed_) {
      buffer_.resize(static_cast<size_t>(size - flushed_));
      return true;
    }
    buffer_.clear();
    if (!out_.Seek(size) || !out_.Truncate(size)) return failed_ = true, false;
    flushed_ = size;
    return true;
  }

  // Appends `length` bytes of `in` from `offset`, in bulk.
  uint8_t held_value() const { return held_value_; }

  bool CopyFrom(RandomAccessFile& in, uint64_t offset, uint64_t length) {
    if (!Flush()) return false;
    if (!platform::CopyRange(in, offset, length, out_)) return failed_ = true, false;
    flushed_ += length;
    return true;
  }

 private:
  // Writes `n` bytes that belong at `offset` (where the file is positioned), the held byte as 0.
  bool WriteToFile(uint64_t offset, const void* data, size_t n) {
    if (!held_at_ || *held_at_ < offset || *held_at_ >= offset + n) return out_.Write(data, n);
    const size_t at = static_cast<size_t>(*held_at_ - offset);
    const auto* p = static_cast<const uint8_t*>(data);
    held_value_ = p[at];
    const uint8_t zero = 0;
    return out_.Write(p, at) && out_.Write(&zero, 1) && out_.Write(p + at + 1, n - at - 1);
  }

  ReadWriteFile& out_;
  std::vector<uint8_t> buffer_;  // the bytes after the first flushed_ ones
  uint64_t flushed_ = 0;
  bool failed_ = false;
  std::optional<uint64_t> held_at_;
  uint8_t held_value_ = 0;
};

// A byte source with one byte replaced: the appended members read back as they will be once the
// held byte is released.
class OverlaySource : public ByteSource {
 public:
  OverlaySource(ByteSource& base, uint64_t at, uint8_t value)
      : base_(base), at_(at), value_(value) {}
  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    const size_t got = base_.ReadAt(offset, out, n);
    if (at_ >= offset && at_ < offset + got) static_cast<uint8_t*>(out)[at_ - offset] = value_;
    return got;
  }
  uint64_t Size() const override { return base_.Size(); }
  bool failed() const override { return base_.failed(); }

 private:
  ByteSource& base_;
  uint64_t at_;
  uint8_t value_;
};

// Everything one run of AddToArchive writes into the temporary file.
class Builder {
 public:
  Builder(BufferedOutput& out, const AddOptions& options) : out_(out), options_(options) {}

  uint64_t position() const { return out_.position(); }
  // Where the headers of the members this run packed lie, for the check after writing.
  const std::vector<uint64_t>& added_at() const { return added_at_; }

  bool Put(const void* data, size_t n) { return out_.Write(data, n); }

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
                        : static_cast<uint16_t>((m.facts.attributes & platform::kAttrReadOnly) ? 0100444 : 0100644);
    } else {
      // Nothing of the file's attributes or mode is kept: readers give the extracted file their
      // own default mode, and the header is five bytes shorter.
      h.attribute = 0x20;
    }
    const std::optional<std::string> placeholder = BuildHeader(h, options_.header_level);
    if (!placeholder) return Fail(error, "name too long for the header level: " + m.path);
    const uint64_t header_at = position();
    const uint64_t data_at = header_at + placeholder->size();
    if (!Put(placeholder->data(), placeholder->size())) return Fail(error, "cannot write");

    auto file = RandomAccessFile::Open(m.path);
    if (!file) return Fail(error, "cannot open " + m.path);
    SequentialInput in(*file);
    uint64_t original = 0;
    uint16_t crc = 0;
    bool packed = false;
    if (m.facts.size > 0) {
      const auto result = Pack(in, m.facts.size, &original, &crc, error);
      if (!result) return false;
      packed = *result;
    }
    if (!packed) {
      // Stored: start the data again from the beginning of the file.
      in.Rewind();
      if (!out_.CutTo(data_at)) {
        return Fail(error, "cannot rewind for storing " + m.path);
      }
      if (!Store(in, m.facts.size, &original, &crc, error)) return false;
      h.method = "-lh0-";
    }
    if (original > kMaxMemberSize) return Fail(error, "file of 4 GiB or more: " + m.path);
    h.packed_size = position() - data_at;
    h.original_size = original;
    h.crc = crc;
    const std::optional<std::string> header = BuildHeader(h, options_.header_level);
    if (!header || header->size() != placeholder->size()) return Fail(error, "header changed size");
    if (!out_.Patch(header_at, header->data(), header->size())) {
      return Fail(error, "cannot write the header of " + m.path);
    }
    added_at_.push_back(header_at);
    return true;
  }

 private:
  // Packs the file after the header. true: packed smaller than the original; false: packing
  // does not pay (given up as soon as the packed data reaches the expected size); nullopt: error.
  std::optional<bool> Pack(SequentialInput& in, uint64_t expected_size, uint64_t* original,
                           uint16_t* crc, std::string* error) {
    bool write_failed = false;
    LzhEncoder encoder([&](const uint8_t* d, size_t n) {
      if (!Put(d, n)) write_failed = true;
      return !write_failed;
    });
    std::vector<uint8_t> buf = ReadBuffer(expected_size);
    // The file is read up to the size it had when the add began: one that grows meanwhile (the
    // archive itself, when it is given as a file to add) is taken as it was.
    for (;;) {
      const int64_t got = in.Read(buf.data(), ReadSize(*original, expected_size));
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

  bool Store(SequentialInput& in, uint64_t size, uint64_t* original, uint16_t* crc,
             std::string* error) {
    *original = 0;
    *crc = 0;
    std::vector<uint8_t> buf = ReadBuffer(size);
    for (;;) {
      const int64_t got = in.Read(buf.data(), ReadSize(*original, size));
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

  BufferedOutput& out_;
  const AddOptions& options_;
  std::vector<uint64_t> added_at_;
};

void (*before_check_hook)(const std::string& path, ReadWriteFile& file) = nullptr;
std::unique_ptr<ReadWriteFile> (*append_file_wrapper)(std::unique_ptr<ReadWriteFile>) = nullptr;
std::atomic<uint64_t> header_walks{0};

// How long an add waits for another process's add into the same archive to end.
constexpr int kLockWaitMs = 60 * 1000;

// A stored name as SameMemberName compares it: ASCII letters lowered.
std::string NameKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = AsciiLower(c);
  return key;
}

// What the last successful add in this process knows of the archive it left behind, so that the
// next add into the same archive (the runner adds one file per call) need not walk all its headers
// again to find the end and the names. It is used only while the archive is provably the one this
// process left: the same file with the same stamp (size, modification and change time), and the
// same bytes at its end. Anything else (another program wrote to it, it was replaced, copied back,
// cut) fails the check and the add walks the headers as usual.
struct KnownArchive {
  std::string path;
  FileStamp stamp;
  uint64_t end = 0;                       // offset of the end byte: the stamp's size - 1
  std::string tail;                       // the last bytes of the file, the end byte included
  std::unordered_set<std::string> names;  // NameKey of every member
  bool superseded = false;                // some name is held by more than one member
  FileStamp folder;                       // the archive's folder right after that add
};

constexpr size_t kTail = 64;

std::mutex known_mutex;
std::optional<KnownArchive> known_archive;  // one: the runner adds into one archive at a time
std::string run_archive;                    // the archive of the run of adds begun, if any

// The last bytes of `file`, up to and including the end byte at `end`.
bool ReadTail(ReadWriteFile& file, uint64_t end, std::string* tail) {
  const uint64_t from = end + 1 > kTail ? end + 1 - kTail : 0;
  tail->assign(static_cast<size_t>(end + 1 - from), '\0');
  return file.ReadAt(from, tail->data(), tail->size());
}

// The stamp of the folder `archive` lies in ("." of it: also right for a bare name).
FileStamp FolderStampOf(const std::string& archive) {
  return platform::StampOf(FolderOf(archive) + ".");
}

// The lock file that serialises the adds into `archive` across processes.
std::string LockPathOf(const std::string& archive) {
  return archive + ".lock";
}

// True when the last add in this process left `archive` and nothing was created, renamed or
// removed in its folder since (no leftover can have appeared there). Whether the archive itself
// is still as left is checked when the add opens it.
bool FolderAsLeft(const std::string& archive) {
  const FileStamp folder = FolderStampOf(archive);
  std::lock_guard<std::mutex> lock(known_mutex);
  return known_archive && known_archive->path == archive &&
         folder.kind == platform::FileKind::kFolder && folder == known_archive->folder;
}

// Records the folder as it is once the add's lock file is gone again, for FolderAsLeft.
void NoteFolderAfterAdd(const std::string& archive) {
  const FileStamp folder = FolderStampOf(archive);
  std::lock_guard<std::mutex> lock(known_mutex);
  if (known_archive && known_archive->path == archive) known_archive->folder = folder;
}

// Takes what is known of `archive` out of the cache (an add that fails leaves it out).
std::optional<KnownArchive> TakeKnown(const std::string& archive) {
  std::lock_guard<std::mutex> lock(known_mutex);
  std::optional<KnownArchive> taken;
  if (known_archive && known_archive->path == archive) taken = std::move(known_archive);
  known_archive.reset();
  return taken;
}

// Records the archive as `file` (open, all written and flushed) now is, holding `names`.
void RememberArchive(const std::string& archive, ReadWriteFile& file,
                     std::unordered_set<std::string> names, bool superseded) {
  KnownArchive known;
  const std::optional<FileStamp> stamp = file.Stamp();
  if (!stamp || stamp->size == 0) return;
  known.end = stamp->size - 1;
  if (!ReadTail(file, known.end, &known.tail) || known.tail.back() != '\0') return;
  known.path = archive;
  known.stamp = *stamp;
  known.names = std::move(names);
  known.superseded = superseded;
  std::lock_guard<std::mutex> lock(known_mutex);
  known_archive = std::move(known);
}

bool InRun(const std::string& archive) {
  std::lock_guard<std::mutex> lock(known_mutex);
  return !run_archive.empty() && run_archive == archive;
}

// True when two stamps of one open file say that nobody wrote to it in between: any write moves
// its change time (POSIX ctime, which no program can set back; Windows ChangeTime) and usually
// its modification time, as far as the file system's clock can tell. A device of 0 is not known:
// wine reports volume serial 0 through a handle that created the file. The file number, size,
// both times and the archive's last bytes still have to agree.
bool SameState(const FileStamp& a, const FileStamp& b) {
  const bool same_device = a.device == b.device || a.device == 0 || b.device == 0;
  return same_device && a.index == b.index && a.size == b.size && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

// True when `file` (open with the archive) is still exactly as `known` says.
bool StillAsKnown(ReadWriteFile& file, const KnownArchive& known) {
  const std::optional<FileStamp> stamp = file.Stamp();
  std::string tail;
  return stamp && SameState(*stamp, known.stamp) && ReadTail(file, known.end, &tail) &&
         tail == known.tail;
}

// Our temporary files: "unlha", one to six digits, ".tmp".
bool IsOurTemporaryName(const std::string& name) {
  constexpr size_t kPrefix = 5, kSuffix = 4;
  if (name.size() < kPrefix + 1 + kSuffix || name.size() > kPrefix + 6 + kSuffix) return false;
  if (name.compare(0, kPrefix, "unlha") != 0) return false;
  if (name.compare(name.size() - kSuffix, kSuffix, ".tmp") != 0) return false;
  for (size_t i = kPrefix; i < name.size() - kSuffix; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// A temporary file beside the archive, created new so no other file is ever overwritten. Held in
// use (see ReadWriteFile) for as long as the returned object lives.
std::unique_ptr<ReadWriteFile> CreateTemporary(const std::string& archive, std::string* temp_path) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(archive);
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = folder + "unlha" + std::to_string((stamp + counter++ * 7919) % 1000000) + ".tmp";
    if (auto out = ReadWriteFile::CreateNew(*temp_path)) return out;
  }
  return nullptr;
}

// Reads the finished archive back: every header sound, the members in the expected number, and
// the data of every member this run packed (at `added_at`) decoded and checked against its CRC.
// Members carried over from the old archive are copied unchanged and not decoded again: they were
// checked when they were added, and decoding them all would make each add cost as much as the
// whole archive.
bool VerifyMembers(ArchiveReader& reader, size_t expected_members,
                   const std::vector<uint64_t>& added_at, std::string* error) {
  reader.set_derive_times(false);
  std::string reason;
  size_t count = 0;
  size_t next_added = 0;  // added_at is in file order
  while (auto member = reader.Next(&reason)) {
    ++count;
    if (next_added >= added_at.size() || member->header_offset != added_at[next_added]) continue;
    ++next_added;
    if (!reader.Decode(*member, nullptr, &reason)) return Fail(error, "check failed: " + reason);
  }
  if (!reason.empty()) return Fail(error, "check failed: " + reason);
  if (reader.source().failed()) return Fail(error, "check failed: cannot read the archive");
  if (count != expected_members) return Fail(error, "check failed: member count");
  if (next_added != added_at.size()) return Fail(error, "check failed: a new member is missing");
  return true;
}

// VerifyMembers on the whole of `file`, read through the file itself: what its path names now
// does not matter.
bool VerifyWritten(ReadWriteFile& file, size_t expected_members,
                   const std::vector<uint64_t>& added_at, std::string* error) {
  auto source = FileSource::Of(file.Reader());
  if (!source) return Fail(error, "check failed: cannot read back what was written");
  ArchiveReader reader(*source, 0);
  return VerifyMembers(reader, expected_members, added_at, error);
}

// True for a member that holds a file under a name of its own: one that an add of that name
// replaces, and of which an archive keeps the newest alone when the name comes twice (a run of
// adds appended the newer). Folder entries (and members whose name is empty, as some programs
// store a folder) are carried over whatever their names.
bool IsNamedFile(const MemberHeader& member) {
  return member.method != "-lhd-" && !member.name.empty();
}

// Where the archive in `file` ends and the names it holds, by walking its headers. False when it
// is no plain archive that ends exactly with its end byte (then only a rewrite can add to it).
bool WalkArchive(ReadWriteFile& file, uint64_t* end, std::unordered_set<std::string>* names,
                 bool* superseded) {
  ++header_walks;
  auto source = FileSource::Of(file.Reader());
  if (!source) return false;
  ArchiveReader reader(*source, 0);
  reader.set_derive_times(false);  // names and sizes are all this walk needs
  std::string reason;
  while (auto member = reader.Next(&reason)) {
    if (IsNamedFile(*member) && !names->insert(NameKey(member->name)).second) *superseded = true;
  }
  *end = reader.position();
  uint8_t end_byte = 1;
  return reason.empty() && !source->failed() && *end > 0 && source->Size() == *end + 1 &&
         source->ReadAt(*end, &end_byte, 1) == 1 && end_byte == 0;
}

enum class Appended { kNotPossible, kDone, kFailed };

// Appends the new members to the archive in place, when that keeps it whole at every moment: the
// archive ends exactly with its end byte, and no new member replaces one, or a run of adds has
// begun (the newer member of a name then supersedes the older, which the run's end removes). The
// new members are written from the end byte's place with that byte held at 0, so the file still
// reads as the old archive (with bytes after its end); they are flushed to the disk, read back
// and checked, and only then does the end byte become the first byte of the first new header,
// flushed in turn. A crash before that leaves the old archive with bytes after its end, which the
// next add drops (it then takes the copying way); a failure puts the end byte back and cuts them
// off again, leaving the file as it was.
Appended AppendInPlace(const std::string& archive, ReadWriteFile& file,
                       std::vector<NewMember>& members, const AddOptions& options, bool in_run,
                       std::string* error) {
  uint64_t end = 0;
  std::unordered_set<std::string> names;
  bool superseded = false;
  std::optional<KnownArchive> known = TakeKnown(archive);
  if (known && StillAsKnown(file, *known)) {
    end = known->end;
    names = std::move(known->names);
    superseded = known->superseded;
  } else if (!WalkArchive(file, &end, &names, &superseded)) {
    return Appended::kNotPossible;
  }
  // Outside a run an add leaves each name once: superseded members (a run cut short) are dropped
  // by the rewrite, and so is the member a new one replaces.
  for (const auto& m : members) {
    if (names.count(NameKey(m.name)) != 0) {
      if (!in_run) return Appended::kNotPossible;
      superseded = true;
    }
  }
  if (superseded && !in_run) return Appended::kNotPossible;
  if (!file.Seek(end)) return Appended::kNotPossible;

  BufferedOutput out(file, end);
  out.HoldByte(end);
  Builder builder(out, options);
  bool ok = true;
  for (auto& m : members) {
    if (!builder.AddFile(m, error)) {
      ok = false;
      break;
    }
    m.written = true;
  }
  const uint8_t zero = 0;
  if (ok && (!builder.Put(&zero, 1) || !out.Flush() || !file.Sync())) {
    ok = Fail(error, "cannot write the archive");
  }
  if (ok && before_check_hook) before_check_hook(archive, file);
  if (ok) {
    auto source = FileSource::Of(file.Reader());
    if (!source) {
      ok = Fail(error, "check failed: cannot read back " + archive);
    } else {
      OverlaySource appended(*source, end, out.held_value());
      ArchiveReader reader(appended, end);
      ok = VerifyMembers(reader, members.size(), builder.added_at(), error);
    }
  }
  // The new members reached the disk before the end byte changed; flushing that byte needs no
  // journal commit of the file's times.
  if (ok && out.ReleaseHeldByte() && file.SyncData()) {
    for (const auto& m : members) names.insert(NameKey(m.name));
    RememberArchive(archive, file, std::move(names), superseded);
    return Appended::kDone;
  }
  if (ok) Fail(error, "cannot write the archive");
  // The end byte may already be the first byte of the new header: it is put back before the rest
  // is cut off, which restores the file.
  if (!file.Seek(end) || !file.Write(&zero, 1) || !file.Truncate(end + 1) || !file.Sync()) {
    *error +=
        " (and the archive could not be restored: it has bytes after its end, which the "
        "next add drops)";
  }
  return Appended::kFailed;
}

// Writes the new archive: the old one's members, runs of unchanged ones copied in bulk, with the
// replaced ones packed afresh in their places, then the new members and the end byte. A name that
// the old archive holds more than once (members a run of adds superseded) is written once, in the
// place of its first member, with the newest member's bytes.
bool WriteArchive(const std::string& archive, ReadWriteFile* old_file,
                  std::vector<NewMember>& members, const AddOptions& options, ReadWriteFile& file,
                  size_t* member_count, std::vector<uint64_t>* added_at,
                  std::unordered_set<std::string>* names, std::string* error) {
  BufferedOutput out(file);
  Builder builder(out, options);
  size_t count = 0;
  if (old_file != nullptr) {
    std::string reason;
    auto reader = ArchiveReader::OpenSource(FileSource::Of(old_file->Reader()), archive, &reason);
    if (!reader) return Fail(error, "not an LZH archive: " + reason);
    if (reader->start() != 0) return Fail(error, "the archive is a self-extracting program");
    reader->set_derive_times(false);  // members are copied as stored
    auto old = old_file->Reader();
    if (!old) return Fail(error, "cannot open " + archive);
    struct OldMember {
      uint64_t from, to;  // its header's offset and the end of its data
      std::string key;
      bool named_file;  // IsNamedFile
    };
    std::vector<OldMember> old_members;
    while (auto member = reader->Next(&reason)) {
      old_members.push_back({member->header_offset, member->data_offset + member->packed_size,
                             NameKey(member->name), IsNamedFile(*member)});
    }
    if (!reason.empty()) return Fail(error, "damaged archive: " + reason);
    if (reader->source().failed()) return Fail(error, "cannot read " + archive);
    std::unordered_map<std::string, size_t> newest;  // a name's last member, until it is placed
    for (size_t i = 0; i < old_members.size(); ++i) {
      if (old_members[i].named_file) newest[old_members[i].key] = i;
    }

    // The unchanged members not yet copied: bytes [copy_from, copy_to) of the old archive.
    uint64_t copy_from = 0, copy_to = 0;
    auto copy_pending = [&]() {
      if (copy_to > copy_from && !out.CopyFrom(*old, copy_from, copy_to - copy_from)) {
        return Fail(error, "cannot copy the archive's members: " + archive);
      }
      copy_from = copy_to;
      return true;
    };
    for (const OldMember& member : old_members) {
      const OldMember* kept = &member;
      NewMember* replacement = nullptr;
      if (member.named_file) {
        const auto place = newest.find(member.key);
        if (place == newest.end()) continue;  // a superseded member of a name placed already
        kept = &old_members[place->second];
        newest.erase(place);
        names->insert(member.key);
        for (auto& m : members) {
          if (NameKey(m.name) == member.key) replacement = &m;
        }
      }
      if (replacement == nullptr) {
        if (kept->from != copy_to) {
          if (!copy_pending()) return false;
          copy_from = kept->from;
        }
        copy_to = kept->to;
        ++count;
        continue;
      }
      if (!copy_pending()) return false;
      copy_from = copy_to = member.to;
      if (!replacement->written) {
        if (!builder.AddFile(*replacement, error)) return false;
        replacement->written = true;
        ++count;
      }
    }
    if (!copy_pending()) return false;
  }
  for (auto& m : members) {
    names->insert(NameKey(m.name));
    if (m.written) continue;
    if (!builder.AddFile(m, error)) return false;
    m.written = true;
    ++count;
  }
  const uint8_t end = 0;
  if (!builder.Put(&end, 1) || !out.Flush() || !file.Sync()) {
    return Fail(error, "cannot write the temporary archive");
  }
  *member_count = count;
  *added_at = builder.added_at();
  return true;
}

// Writes the archive anew into a temporary file beside it (the members of `old_file`, when there
// is one, and `members`), checks it through that file and renames it over the archive.
bool RewriteArchive(const std::string& archive, std::unique_ptr<ReadWriteFile> old_file,
                    std::vector<NewMember>& members, const AddOptions& options,
                    std::string* error) {
  std::string temp;
  auto out = CreateTemporary(archive, &temp);
  if (!out) return Fail(error, "cannot create a temporary file beside " + archive);
  size_t count = 0;
  std::vector<uint64_t> added_at;
  std::unordered_set<std::string> names;
  TakeKnown(archive);  // whatever happens now, the archive will not be as it was
  bool ok = WriteArchive(archive, old_file.get(), members, options, *out, &count, &added_at, &names,
                         error);
  if (ok && before_check_hook) before_check_hook(temp, *out);
  ok = ok && VerifyWritten(*out, count, added_at, error);
  // Windows renames nothing over a file that is open without delete sharing: the old archive is
  // let go first (the name lock still keeps every other add of ours out).
  old_file.reset();
  if (ok && !platform::ReplaceFile(temp, archive)) ok = Fail(error, "cannot replace " + archive);
  if (!ok) platform::DeleteFile(temp);
  // The rename reaches the disk with the folder; until then a power cut could bring the old
  // archive back, so the add is not reported done before.
  if (ok && !platform::FlushFolderOf(archive))
    ok = Fail(error, "cannot flush the folder of " + archive);
  // The stamp is taken after the rename, which may itself move the file's change time.
  if (ok) RememberArchive(archive, *out, std::move(names), false);
  // Only now is the temporary file let go: until the rename it is in use, so no sweep in another
  // process takes it for a leftover. Its data reached the disk before the rename (Sync).
  out.reset();
  return ok;
}

// Refuses a symbolic link (reparse point) at the archive's name, on every way an add can take:
// appending would write into the file it leads to, and a rewrite would copy that file's members.
bool RefuseLink(const std::string& archive, std::string* error) {
  if (!platform::IsLink(archive)) return true;
  return Fail(error, "the archive is a symbolic link, which is not followed: " + archive);
}

// Opens the existing archive for an add, never through a link. nullptr with the reason when
// there is an archive that cannot be had; nullptr with `*exists` false when there is none.
std::unique_ptr<ReadWriteFile> OpenArchive(const std::string& archive, bool* exists,
                                           std::string* error) {
  *exists = platform::PathExists(archive);
  if (!*exists) return nullptr;
  if (!RefuseLink(archive, error)) return nullptr;
  auto file = ReadWriteFile::OpenExisting(archive);
  if (!file) {
    if (!RefuseLink(archive, error)) return nullptr;
    const FileStamp stamp = platform::StampOf(archive);
    if (stamp.kind != platform::FileKind::kRegular) {
      Fail(error, "the archive path is not a file: " + archive);
    } else {
      Fail(error, "cannot open " + archive + " (in use, or no permission to write it)");
    }
    return nullptr;
  }
  if (append_file_wrapper != nullptr) file = append_file_wrapper(std::move(file));
  return file;
}

// The add itself, with the archive's lock held.
bool AddLocked(const std::string& archive, std::vector<NewMember>& members,
               const AddOptions& options, bool sweep, std::string* error) {
  if (sweep) RemoveLeftoverTemporaries(FolderOf(archive));
  bool exists = false;
  std::unique_ptr<ReadWriteFile> old = OpenArchive(archive, &exists, error);
  if (exists && !old) return false;
  if (old) {
    switch (AppendInPlace(archive, *old, members, options, InRun(archive), error)) {
      case Appended::kDone:
        return true;
      case Appended::kFailed:
        return false;
      case Appended::kNotPossible:
        break;
    }
  }
  return RewriteArchive(archive, std::move(old), members, options, error);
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
  if (!RefuseLink(archive, error)) return false;
  if (const auto old = StatFile(archive)) {
    if (!old->is_regular) return Fail(error, "the archive path is not a file: " + archive);
    if (old->attributes & platform::kAttrReadOnly) return Fail(error, "the archive is read-only: " + archive);
  }

  // Leftovers of interrupted adds are swept unless the folder is as this process's last add left
  // it: listing a backup folder that holds thousands of copies beside the archive on every add
  // would make each of the runner's per-file adds cost as much as the folder. Judged before the
  // lock file changes the folder.
  const bool sweep = !FolderAsLeft(archive);
  // One add at a time into one archive, whichever process makes it: otherwise a rewrite in one
  // process could rename its archive over the one another process is appending to.
  std::string reason;
  auto lock = platform::NameLock::Acquire(LockPathOf(archive), kLockWaitMs, &reason);
  if (!lock) return Fail(error, "cannot add to " + archive + ": " + reason);
  const bool ok = AddLocked(archive, members, options, sweep, error);
  lock.reset();
  if (ok) NoteFolderAfterAdd(archive);
  return ok;
}

void BeginAddRun(const std::string& archive) {
  std::lock_guard<std::mutex> lock(known_mutex);
  run_archive = archive;
}

bool EndAddRun(const std::string& archive, std::string* error) {
  {
    std::lock_guard<std::mutex> lock(known_mutex);
    if (run_archive == archive) run_archive.clear();
  }
  if (!RefuseLink(archive, error)) return false;
  const bool sweep = !FolderAsLeft(archive);
  std::string reason;
  auto lock = platform::NameLock::Acquire(LockPathOf(archive), kLockWaitMs, &reason);
  if (!lock) return Fail(error, "cannot compact " + archive + ": " + reason);
  bool ok = true;
  if (sweep) RemoveLeftoverTemporaries(FolderOf(archive));
  bool exists = false;
  std::unique_ptr<ReadWriteFile> old = OpenArchive(archive, &exists, error);
  if (exists && !old) {
    ok = false;
  } else if (old) {
    // Nothing to do unless some name is held twice (or the archive has bytes after its end,
    // which a rewrite drops as well).
    std::optional<KnownArchive> known = TakeKnown(archive);
    bool superseded = false;
    if (known && StillAsKnown(*old, *known)) {
      superseded = known->superseded;
      if (!superseded) RememberArchive(archive, *old, std::move(known->names), false);
    } else {
      uint64_t end = 0;
      std::unordered_set<std::string> names;
      const bool whole = WalkArchive(*old, &end, &names, &superseded);
      superseded = superseded || !whole;
      if (!superseded) RememberArchive(archive, *old, std::move(names), false);
    }
    if (superseded) {
      std::vector<NewMember> none;
      ok = RewriteArchive(archive, std::move(old), none, AddOptions{}, error);
    }
  }
  lock.reset();
  if (ok) NoteFolderAfterAdd(archive);
  return ok;
}

uint64_t HeaderWalksForTesting() {
  return header_walks.load();
}

void SetBeforeCheckHookForTesting(void (*hook)(const std::string& path, ReadWriteFile& file)) {
  before_check_hook = hook;
}

void SetArchiveFileWrapperForTesting(
    std::unique_ptr<ReadWriteFile> (*wrap)(std::unique_ptr<ReadWriteFile> file)) {
  append_file_wrapper = wrap;
}

int RemoveLeftoverTemporaries(const std::string& folder) {
  int removed = 0;
  for (const std::string& name : platform::FolderNames(folder)) {
    if (IsOurTemporaryName(name) && platform::RemoveIfUnused(folder + name)) ++removed;
  }
  return removed;
}

}  // namespace tarvo::lzh
