#include "archiver/KnownArchive.h"

#include <mutex>

#include "archiver/ArchiveReader.h"
#include "archiver/ByteSource.h"
#include "archiver/WriterBasics.h"
#include "archiver/WriterSeams.h"

namespace tarvo::lzh {
namespace {

using platform::FileStamp;
using platform::ReadWriteFile;

constexpr size_t kTail = 64;

std::mutex known_mutex;
std::optional<KnownArchive> known_archive;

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

}  // namespace

bool FolderAsLeft(const std::string& archive) {
  const FileStamp folder = FolderStampOf(archive);
  std::lock_guard<std::mutex> lock(known_mutex);
  return known_archive && known_archive->path == archive &&
         folder.kind == platform::FileKind::kFolder && folder == known_archive->folder;
}

void NoteFolderAfterAdd(const std::string& archive) {
  const FileStamp folder = FolderStampOf(archive);
  std::lock_guard<std::mutex> lock(known_mutex);
  if (known_archive && known_archive->path == archive) known_archive->folder = folder;
}

std::optional<KnownArchive> TakeKnown(const std::string& archive) {
  std::lock_guard<std::mutex> lock(known_mutex);
  std::optional<KnownArchive> taken;
  if (known_archive && known_archive->path == archive) taken = std::move(known_archive);
  known_archive.reset();
  return taken;
}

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

bool StillAsKnown(ReadWriteFile& file, const KnownArchive& known) {
  const std::optional<FileStamp> stamp = file.Stamp();
  std::string tail;
  return stamp && SameState(*stamp, known.stamp) && ReadTail(file, known.end, &tail) &&
         tail == known.tail;
}

bool WalkArchive(ReadWriteFile& file, uint64_t* end, std::unordered_set<std::string>* names,
                 bool* superseded) {
  seams::HeadersWalked();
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

}  // namespace tarvo::lzh
