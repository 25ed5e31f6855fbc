#include "archiver/Extract.h"

#include <vector>

#include "archiver/FileAccess.h"
#include "archiver/LzhHeader.h"
#include "archiver/NameSafety.h"

namespace tarvo::lzh {
namespace {

std::string JoinPath(const std::string& folder, const std::string& relative) {
  if (folder.empty()) return relative;
  const char last = folder.back();
  return (last == '/' || last == '\\') ? folder + relative : folder + "/" + relative;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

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
    const std::string path = JoinPath(destination, *relative);
    if (member->IsDirectory()) {
      if (fileaccess::CreateFolders(path)) {
        ++sum.folders;
        say("folder " + shown);
      } else {
        ++sum.failed;
        say("failed " + shown + ": cannot create the folder");
      }
      continue;
    }
    const std::string parent = ParentOf(path);
    if ((!parent.empty() && !fileaccess::CreateFolders(parent)) || fileaccess::PathIsFolder(path)) {
      ++sum.failed;
      say("failed " + shown + ": cannot create the file");
      continue;
    }
    if (fileaccess::PathIsFile(path)) {
      fileaccess::SetReadOnly(path, false);
      fileaccess::RemoveFile(path);
    }
    std::unique_ptr<fileaccess::OutputFile> out = fileaccess::OutputFile::Create(path);
    if (!out) {
      ++sum.failed;
      say("failed " + shown + ": cannot create the file");
      continue;
    }
    std::string decode_error;
    const bool decoded = reader.Decode(
        *member, [&](const uint8_t* d, size_t n) { return out->Write(d, n); }, &decode_error);
    const bool closed = out->Close();
    if (!decoded || !closed) {
      fileaccess::RemoveFile(path);
      ++sum.failed;
      say("failed " + shown + ": " +
          PrintableName(decoded ? std::string("cannot write the file") : decode_error));
      continue;
    }
    // The time first: a read-only file may refuse a new time stamp.
    if (options.set_times) fileaccess::SetFileModifiedTime(path, member->unix_time);
    if (options.set_attributes) {
      if (member->os_id == 'U' && member->unix_mode) {
        fileaccess::SetUnixMode(path, static_cast<uint16_t>(*member->unix_mode & 0777));
      } else if (member->attribute & 1) {
        fileaccess::SetReadOnly(path, true);
      }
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
