#include "archiver/Extract.h"

#include <cctype>
#include <vector>

#include "archiver/FileAccess.h"
#include "archiver/LzhHeader.h"

namespace tarvo::lzh {
namespace {

bool IsSjisLead(uint8_t c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool OnlyDotsAndBlanks(const std::string& part) {
  for (char c : part) {
    if (c != '.' && c != ' ') return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension: Windows opens the device instead.
bool IsDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$") {
    return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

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
  const bool sjis = !IsValidUtf8(stored_name);
  std::string_view name = stored_name;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    name.remove_prefix(2);
  }
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    if (sjis && IsSjisLead(c) && i + 1 < name.size()) {
      parts.back() += name[i];
      parts.back() += name[++i];
    } else if (c == '/' || c == '\\') {
      parts.emplace_back();
    } else if (c < 0x20 || c == 0x7F || c == ':') {
      parts.back() += '_';
    } else {
      parts.back() += name[i];
    }
  }
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    if (OnlyDotsAndBlanks(part)) return std::nullopt;
    if (!out.empty()) out += '/';
    if (IsDeviceName(part)) out += '_';
    out += part;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string PrintableName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto escape = [&](uint8_t c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  size_t i = 0;
  while (i < name.size()) {
    const auto c = static_cast<uint8_t>(name[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      escape(c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      const bool whole = len > 1 && i + len <= name.size() && IsValidUtf8(name.substr(i, len));
      // C1 controls (U+0080..U+009F) are escapes to some terminals as well.
      const bool c1 = whole && c == 0xC2 && static_cast<uint8_t>(name[i + 1]) < 0xA0;
      if (whole && !c1) {
        out.append(name.substr(i, len));
        i += len;
      } else {
        escape(c);
        ++i;
      }
    }
  }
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
