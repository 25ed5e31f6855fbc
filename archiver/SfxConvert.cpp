#include "archiver/SfxConvert.h"

#include <random>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/FileAccess.h"
#include "archiver/SfxPlatform.h"

namespace tarvo::lzh {
namespace {

using fileaccess::FileSource;
using fileaccess::OutputFile;

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

size_t NameStart(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

bool Append(OutputFile& out, ByteSource& source) {
  std::vector<uint8_t> buf(64 * 1024);
  for (uint64_t offset = 0; offset < source.Size();) {
    const size_t got = source.ReadAt(offset, buf.data(), buf.size());
    if (got == 0 || !out.Write(buf.data(), got)) return false;
    offset += got;
  }
  return !source.failed();
}

std::string TemporaryPathBeside(const std::string& path) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        path.substr(0, NameStart(path)) + "sfx" + std::to_string(random() % 1000000) + ".tmp";
    if (!fileaccess::PathIsFile(candidate) && !fileaccess::PathIsFolder(candidate)) {
      return candidate;
    }
  }
  return {};
}

}  // namespace

std::string SfxStubPath(bool gui) {
  return internal::ModuleFolder() + internal::StubFileName(gui);
}

std::string SfxOutputPath(const std::string& archive_path) {
  const size_t name = NameStart(archive_path);
  const size_t dot = archive_path.rfind('.');
  const size_t stem_end = (dot == std::string::npos || dot < name) ? archive_path.size() : dot;
  return archive_path.substr(0, stem_end) + ".EXE";
}

bool ConvertToSfx(const std::string& archive_path, bool gui, std::string* error) {
  return ConvertToSfxWithStub(archive_path, SfxStubPath(gui), error);
}

bool ConvertToSfxWithStub(const std::string& archive_path, const std::string& stub_path,
                          std::string* error) {
  auto stub = FileSource::Open(stub_path);
  if (!stub) return Fail(error, "cannot read the extractor stub " + stub_path);
  auto archive = FileSource::Open(archive_path);
  if (!archive) return Fail(error, "cannot read " + archive_path);
  {
    // Only a plain, intact archive is converted.
    std::string reason;
    const auto first = ReadHeader(*archive, 0, &reason);
    if (!first) return Fail(error, "not an LZH archive: " + archive_path);
  }
  const std::string output = SfxOutputPath(archive_path);
  const std::string temp = TemporaryPathBeside(output);
  if (temp.empty()) return Fail(error, "cannot name a temporary file beside " + output);
  auto out = OutputFile::Create(temp);
  if (!out) return Fail(error, "cannot create " + temp);
  const bool written = Append(*out, *stub) && Append(*out, *archive);
  if (!out->Close(/*sync=*/true) || !written) {
    fileaccess::RemoveFile(temp);
    return Fail(error, "cannot write " + temp);
  }
  std::string reason;
  auto check = ArchiveReader::OpenFile(temp, &reason);
  bool ok = check != nullptr;
  if (ok && check->start() != stub->Size()) {
    // Something in the stub reads as a header: every reader would stop there.
    ok = false;
    reason = "the archive is not found right after the stub";
  }
  ok = ok && check->TestAll(&reason);
  check.reset();
  if (ok) {
    fileaccess::MakeExecutable(temp);
    ok = fileaccess::RenameReplacing(temp, output);
    if (!ok) reason = "cannot replace " + output;
  }
  if (!ok) {
    fileaccess::RemoveFile(temp);
    return Fail(error, reason.empty() ? "the self-extracting archive does not check" : reason);
  }
  return true;
}

}  // namespace tarvo::lzh
