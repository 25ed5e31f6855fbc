#include "archiver/Extract.h"

#include <vector>

#include "archiver/FileAccess.h"
#include "archiver/LzhHeader.h"
#include "archiver/NameSafety.h"

namespace tarvo::lzh {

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
  auto say = [&](const std::string& line) {
    if (report) report(line);
  };
  if (!fileaccess::CreateFolders(destination)) {
    if (error) *error = "cannot create the folder " + PrintableName(destination);
    return false;
  }
  std::string reason;
  while (auto member = reader.Next(&reason)) {
    const std::optional<std::string> relative = SafeRelativePath(member->name);
    if (!relative) {
      ++sum.refused;
      say("refused " + PrintableName(member->name) + " (unsafe name)");
      continue;
    }
    const std::string shown = PrintableName(*relative);
    std::string why;
    // A link planted on the member's way (or in its place) refuses the member: it would send the
    // data, or a mode change, outside the destination.
    auto refuse_or_fail = [&](fileaccess::Placement placement) {
      if (placement == fileaccess::Placement::kRefused) {
        ++sum.refused;
        say("refused " + shown + " (" + why + ")");
      } else {
        ++sum.failed;
        say("failed " + shown + ": " + why);
      }
    };
    if (member->IsDirectory()) {
      const auto placement = fileaccess::CreateFoldersBelow(destination, *relative, &why);
      if (placement == fileaccess::Placement::kDone) {
        ++sum.folders;
        say("folder " + shown);
      } else {
        refuse_or_fail(placement);
      }
      continue;
    }
    fileaccess::Placement placement;
    std::unique_ptr<fileaccess::OutputFile> out =
        fileaccess::OutputFile::CreateBelow(destination, *relative, &placement, &why);
    if (!out) {
      refuse_or_fail(placement);
      continue;
    }
    std::string decode_error;
    const bool decoded = reader.Decode(
        *member, [&](const uint8_t* d, size_t n) { return out->Write(d, n); }, &decode_error);
    if (decoded) {
      // On the open file, never by path: the time first (a read-only file may refuse one).
      if (options.set_times) out->SetModifiedTime(member->unix_time);
      if (options.set_attributes) {
        if (member->os_id == 'U' && member->unix_mode) {
          out->SetMode(static_cast<uint16_t>(*member->unix_mode & 0777));
        } else if (member->attribute & 1) {
          out->SetMode(0444);
        }
      }
    }
    if (!decoded || !out->Close()) {
      out->Discard();
      ++sum.failed;
      say("failed " + shown + ": " +
          PrintableName(decoded ? std::string("cannot write the file") : decode_error));
      continue;
    }
    ++sum.files;
    say("extracted " + shown);
  }
  if (!reason.empty()) {
    if (error) *error = PrintableName(reason);
    return false;
  }
  if (sum.failed > 0 || sum.refused > 0) {
    if (error) {
      *error = std::to_string(sum.failed) + " failed, " + std::to_string(sum.refused) + " refused";
    }
    return false;
  }
  return true;
}

}  // namespace tarvo::lzh
