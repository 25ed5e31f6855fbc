#include "archiver/Extract.h"

#include <memory>

#include "archiver/LzhHeader.h"
#include "archiver/NameSafety.h"
#include "platform/Files.h"

namespace tarvo::lzh {
namespace {

using platform::Placement;

// One extraction in progress: the destination, what to set, where the lines go and the counts.
class Extraction {
 public:
  Extraction(const std::string& destination, const ExtractOptions& options,
             const ExtractReport& report, ExtractSummary& summary)
      : destination_(destination), options_(options), report_(report), summary_(summary) {}

  // Writes one member (a folder or a file), or says why it was refused or failed.
  void Member(ArchiveReader& reader, const MemberHeader& member) {
    const std::optional<std::string> relative = SafeRelativePath(member.name);
    if (!relative) {
      ++summary_.refused;
      Say("refused " + PrintableName(member.name) + " (unsafe name)");
      return;
    }
    if (member.IsDirectory()) {
      Folder(*relative);
    } else {
      File(reader, member, *relative);
    }
  }

 private:
  void Say(const std::string& line) const {
    if (report_) report_(line);
  }

  // A link planted on the member's way (or in its place) refuses the member: it would send the
  // data, or a mode change, outside the destination.
  void RefuseOrFail(Placement placement, const std::string& shown, const std::string& why) {
    if (placement == Placement::kRefused) {
      ++summary_.refused;
      Say("refused " + shown + " (" + why + ")");
    } else {
      ++summary_.failed;
      Say("failed " + shown + ": " + why);
    }
  }

  void Folder(const std::string& relative) {
    const std::string shown = PrintableName(relative);
    std::string why;
    const Placement placement = platform::CreateFoldersBelow(destination_, relative, &why);
    if (placement != Placement::kDone) return RefuseOrFail(placement, shown, why);
    ++summary_.folders;
    Say("folder " + shown);
  }

  void File(ArchiveReader& reader, const MemberHeader& member, const std::string& relative) {
    const std::string shown = PrintableName(relative);
    if (options_.replace_existing &&
        platform::KindBelow(destination_, relative) == platform::FileKind::kRegular &&
        !options_.replace_existing(shown)) {
      ++summary_.skipped;
      Say("skipped " + shown + " (the existing file is kept)");
      return;
    }
    std::string why;
    Placement placement;
    const std::unique_ptr<platform::NewFile> out =
        platform::NewFile::CreateBelow(destination_, relative, &placement, &why);
    if (!out) return RefuseOrFail(placement, shown, why);
    std::string decode_error;
    const bool decoded = reader.Decode(
        member, [&](const uint8_t* d, size_t n) { return out->Write(d, n); }, &decode_error);
    if (decoded) SetFacts(*out, member);
    if (!decoded || !out->Close()) {
      out->Discard();
      ++summary_.failed;
      Say("failed " + shown + ": " +
          PrintableName(decoded ? std::string("cannot write the file") : decode_error));
      return;
    }
    ++summary_.files;
    Say("extracted " + shown);
  }

  // On the open file, never by path: the time first (a read-only file may refuse one). The
  // content is whole and checked either way; a file system that keeps no such time or mode
  // (FAT has no Unix permissions) still gets the file, as every extractor gives it, so a refusal
  // is not a failure of the member.
  void SetFacts(platform::NewFile& out, const MemberHeader& member) const {
    if (options_.set_times) static_cast<void>(out.SetModifiedTime(member.unix_time));
    if (!options_.set_attributes) return;
    if (member.os_id == 'U' && member.unix_mode) {
      static_cast<void>(out.SetMode(static_cast<uint16_t>(*member.unix_mode & 0777)));
    } else if (member.attribute & platform::kAttrReadOnly) {
      // The header keeps the MS-DOS attribute bits, which Windows numbers the same.
      static_cast<void>(out.SetMode(0444));
    }
  }

  const std::string& destination_;
  const ExtractOptions& options_;
  const ExtractReport& report_;
  ExtractSummary& summary_;
};

}  // namespace

std::optional<std::string> SafeRelativePath(std::string_view stored_name) {
  std::string out(stored_name.size() + 64, '\0');
  const size_t n = SafeRelativePathInto(stored_name, out.data(), out.size());
  if (n == 0) return std::nullopt;
  out.resize(n);
  return out;
}

std::string PrintableName(std::string_view name) {
  std::string out(name.size() * 4 + 1, '\0');
  out.resize(PrintableNameInto(name, out.data(), out.size()));
  return out;
}

bool ExtractAll(ArchiveReader& reader, const std::string& destination,
                const ExtractOptions& options, const ExtractReport& report, ExtractSummary* summary,
                std::string* error) {
  ExtractSummary local;
  ExtractSummary& sum = summary ? *summary : local;
  if (!platform::CreateFolders(destination)) {
    if (error) *error = "cannot create the folder " + PrintableName(destination);
    return false;
  }
  Extraction extraction(destination, options, report, sum);
  std::string reason;
  while (auto member = reader.Next(&reason)) extraction.Member(reader, *member);
  if (!reason.empty()) {
    if (error) *error = PrintableName(reason);
    return false;
  }
  if (sum.failed > 0 || sum.refused > 0 || sum.skipped > 0) {
    if (error) {
      *error = std::to_string(sum.failed) + " failed, " + std::to_string(sum.refused) + " refused";
      if (sum.skipped > 0) *error += ", " + std::to_string(sum.skipped) + " skipped";
    }
    return false;
  }
  return true;
}

}  // namespace tarvo::lzh
