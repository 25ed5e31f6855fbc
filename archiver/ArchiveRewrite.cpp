#include "archiver/ArchiveRewrite.h"

#include <atomic>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "archiver/ArchiveReader.h"
#include "archiver/ArchiveWriter.h"
#include "archiver/BufferedOutput.h"
#include "archiver/ByteSource.h"
#include "archiver/KnownArchive.h"
#include "archiver/ReadBackCheck.h"
#include "archiver/WriterBasics.h"
#include "archiver/WriterSeams.h"

namespace tarvo::lzh {
namespace {

using platform::ReadWriteFile;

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

// Writes the new archive: the old one's members, runs of unchanged ones copied in bulk, with the
// replaced ones packed afresh in their places, then the new members and the end byte. A name that
// the old archive holds more than once (members a run of adds superseded) is written once, in the
// place of its first member, with the newest member's bytes.
bool WriteArchive(const std::string& archive, ReadWriteFile* old_file,
                  std::vector<NewMember>& members, const AddOptions& options, ReadWriteFile& file,
                  size_t* member_count, std::vector<uint64_t>* added_at,
                  std::unordered_set<std::string>* names, std::string* error) {
  BufferedOutput out(file);
  MemberWriter writer(out, options);
  size_t count = 0;
  if (old_file != nullptr) {
    std::string reason;
    auto reader = ArchiveReader::OpenSource(FileSource::Of(old_file->Reader()), archive, &reason);
    if (!reader) return FailWith(error, "not an LZH archive: " + reason);
    if (reader->start() != 0) return FailWith(error, "the archive is a self-extracting program");
    reader->set_derive_times(false);  // members are copied as stored
    auto old = old_file->Reader();
    if (!old) return FailWith(error, "cannot open " + archive);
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
    if (!reason.empty()) return FailWith(error, "damaged archive: " + reason);
    if (reader->source().failed()) return FailWith(error, "cannot read " + archive);
    std::unordered_map<std::string, size_t> newest;  // a name's last member, until it is placed
    for (size_t i = 0; i < old_members.size(); ++i) {
      if (old_members[i].named_file) newest[old_members[i].key] = i;
    }

    // The unchanged members not yet copied: bytes [copy_from, copy_to) of the old archive.
    uint64_t copy_from = 0, copy_to = 0;
    auto copy_pending = [&]() {
      if (copy_to > copy_from && !out.CopyFrom(*old, copy_from, copy_to - copy_from)) {
        return FailWith(error, "cannot copy the archive's members: " + archive);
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
        if (!writer.AddFile(*replacement, error)) return false;
        replacement->written = true;
        ++count;
      }
    }
    if (!copy_pending()) return false;
  }
  for (auto& m : members) {
    names->insert(NameKey(m.name));
    if (m.written) continue;
    if (!writer.AddFile(m, error)) return false;
    m.written = true;
    ++count;
  }
  const uint8_t end = 0;
  if (!writer.Put(&end, 1) || !out.Flush() || !file.Sync()) {
    return FailWith(error, "cannot write the temporary archive");
  }
  *member_count = count;
  *added_at = writer.added_at();
  return true;
}

}  // namespace

// Writes the archive anew into a temporary file beside it (the members of `old_file`, when there
// is one, and `members`), checks it through that file and renames it over the archive.
bool RewriteArchive(const std::string& archive, std::unique_ptr<ReadWriteFile> old_file,
                    std::vector<NewMember>& members, const AddOptions& options,
                    std::string* error) {
  std::string temp;
  auto out = CreateTemporary(archive, &temp);
  if (!out) return FailWith(error, "cannot create a temporary file beside " + archive);
  size_t count = 0;
  std::vector<uint64_t> added_at;
  std::unordered_set<std::string> names;
  TakeKnown(archive);  // whatever happens now, the archive will not be as it was
  bool ok = WriteArchive(archive, old_file.get(), members, options, *out, &count, &added_at, &names,
                         error);
  if (ok) seams::Written(temp, *out);
  ok = ok && VerifyWritten(*out, count, added_at, error);
  // Windows renames nothing over a file that is open without delete sharing: the old archive is
  // let go first (the name lock still keeps every other add of ours out).
  old_file.reset();
  if (ok && !platform::ReplaceFile(temp, archive))
    ok = FailWith(error, "cannot replace " + archive);
  // A temporary file that cannot be removed now is a leftover the next add into this folder
  // sweeps; the add has failed either way.
  if (!ok) static_cast<void>(platform::DeleteFile(temp));
  // The rename reaches the disk with the folder; until then a power cut could bring the old
  // archive back, so the add is not reported done before.
  if (ok && !platform::FlushFolderOf(archive))
    ok = FailWith(error, "cannot flush the folder of " + archive);
  // The stamp is taken after the rename, which may itself move the file's change time.
  if (ok) RememberArchive(archive, *out, std::move(names), false);
  // Only now is the temporary file let go: until the rename it is in use, so no sweep in another
  // process takes it for a leftover. Its data reached the disk before the rename (Sync).
  out.reset();
  return ok;
}

int RemoveLeftoverTemporaries(const std::string& folder) {
  int removed = 0;
  for (const std::string& name : platform::FolderNames(folder)) {
    if (IsOurTemporaryName(name) && platform::RemoveIfUnused(folder + name)) ++removed;
  }
  return removed;
}

}  // namespace tarvo::lzh
