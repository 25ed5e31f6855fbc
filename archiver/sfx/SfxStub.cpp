/*
 * Finds the archive appended to a stub's own file, hands it to the library's ExtractAll and turns
 * the resulting counts into the report's closing sentence.
 */
#include "archiver/sfx/SfxStub.h"

#include "archiver/ArchiveReader.h"
#include "archiver/ByteSource.h"
#include "archiver/LzhHeader.h"

namespace tarvo::lzh::sfx {
namespace {

// The noun agrees with the number: Count(1, "file", "files") gives "1 file", Count(0, ...) gives
// "0 files".
std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool ExtractSelf(const std::string& self_path, const std::string& destination,
                 const ExtractOptions& options, const ExtractReport& report,
                 ExtractSummary* summary, std::string* error) {
  auto self = FileSource::Open(self_path);
  if (!self) {
    *error = "cannot read the program file";
    return false;
  }
  // The stub itself holds no header, so the first valid one is the archive's.
  const auto start = FindArchiveStart(*self);
  if (!start) {
    *error = "no archive is attached to this program";
    return false;
  }
  ArchiveReader reader(*self, *start);
  return ExtractAll(reader, destination, options, report, summary, error);
}

// The file count always appears, even at zero; folders and each kind of loss appear only above
// zero, so {files 2, failed 1} gives "2 files extracted, 1 failed."
std::string SummaryLine(const ExtractSummary& s) {
  std::string line = Count(s.files, "file", "files");
  if (s.folders > 0) line += " and " + Count(s.folders, "folder", "folders");
  line += " extracted";
  if (s.skipped > 0) line += ", " + std::to_string(s.skipped) + " skipped";
  if (s.refused > 0) line += ", " + std::to_string(s.refused) + " refused";
  if (s.failed > 0) line += ", " + std::to_string(s.failed) + " failed";
  return line + ".";
}

}  // namespace tarvo::lzh::sfx
