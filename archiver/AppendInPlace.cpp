#include "archiver/AppendInPlace.h"

#include <optional>
#include <unordered_set>

#include "archiver/ArchiveReader.h"
#include "archiver/BufferedOutput.h"
#include "archiver/ByteSource.h"
#include "archiver/KnownArchive.h"
#include "archiver/ReadBackCheck.h"
#include "archiver/WriterBasics.h"
#include "archiver/WriterSeams.h"

namespace tarvo::lzh {
namespace {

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

}  // namespace

Appended AppendInPlace(const std::string& archive, platform::ReadWriteFile& file,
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
  MemberWriter writer(out, options);
  bool ok = true;
  for (auto& m : members) {
    if (!writer.AddFile(m, error)) {
      ok = false;
      break;
    }
    m.written = true;
  }
  const uint8_t zero = 0;
  if (ok && (!writer.Put(&zero, 1) || !out.Flush() || !file.Sync())) {
    ok = FailWith(error, "cannot write the archive");
  }
  if (ok) seams::Written(archive, file);
  if (ok) {
    auto source = FileSource::Of(file.Reader());
    if (!source) {
      ok = FailWith(error, "check failed: cannot read back " + archive);
    } else {
      OverlaySource appended(*source, end, out.held_value());
      ArchiveReader reader(appended, end);
      ok = VerifyMembers(reader, members.size(), writer.added_at(), error);
    }
  }
  // The new members reached the disk before the end byte changed; flushing that byte needs no
  // journal commit of the file's times.
  if (ok && out.ReleaseHeldByte() && file.SyncData()) {
    for (const auto& m : members) names.insert(NameKey(m.name));
    RememberArchive(archive, file, std::move(names), superseded);
    return Appended::kDone;
  }
  if (ok) FailWith(error, "cannot write the archive");
  // The end byte may already be the first byte of the new header: it is put back before the rest
  // is cut off, which restores the file.
  if (!file.Seek(end) || !file.Write(&zero, 1) || !file.Truncate(end + 1) || !file.Sync()) {
    *error +=
        " (and the archive could not be restored: it has bytes after its end, which the "
        "next add drops)";
  }
  return Appended::kFailed;
}

}  // namespace tarvo::lzh
