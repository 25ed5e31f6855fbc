#include "archiver/SfxConvert.h"

#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/ByteSource.h"
#include "platform/Files.h"
#include "platform/Paths.h"

// The stub's file name for each kind, set by CMake: Linux has one console stub for both kinds, as
// a Linux desktop has no counterpart of the Windows folder dialog that every system would share.
#ifndef TARVO_SFX_GUI_STUB
#define TARVO_SFX_GUI_STUB "SFXGUI.STB"
#endif
#ifndef TARVO_SFX_CONSOLE_STUB
#define TARVO_SFX_CONSOLE_STUB "SFXCON.STB"
#endif

namespace tarvo::lzh {
namespace {

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

size_t NameStart(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

bool Append(platform::ReadWriteFile& out, ByteSource& source) {
  std::vector<uint8_t> buf(64 * 1024);
  for (uint64_t offset = 0; offset < source.Size();) {
    const size_t got = source.ReadAt(offset, buf.data(), buf.size());
    if (got == 0 || !out.Write(buf.data(), got)) return false;
    offset += got;
  }
  return !source.failed();
}

// A temporary file of a conversion that was killed before its rename. Held in use while a
// conversion writes it (see ReadWriteFile), so a sweep leaves a living one alone.
void RemoveLeftovers(const std::string& folder) {
  for (const std::string& name : platform::FolderNames(folder)) {
    // One in use belongs to a living conversion, and one that cannot be removed now is tried
    // again by the next conversion.
    if (IsSfxTemporaryName(name)) static_cast<void>(platform::RemoveIfUnused(folder + name));
  }
}

}  // namespace

std::string SfxStubPath(bool gui) {
  // Beside the library (or program) this code is linked into.
  const std::string module = platform::ModulePath(reinterpret_cast<const void*>(&SfxStubPath));
  return platform::FolderPart(module) + (gui ? TARVO_SFX_GUI_STUB : TARVO_SFX_CONSOLE_STUB);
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

bool IsSfxTemporaryName(const std::string& name) {
  constexpr size_t kPrefix = 3, kDigits = 12;
  if (name.size() != kPrefix + kDigits || name.compare(0, kPrefix, kSfxTemporaryPrefix) != 0) {
    return false;
  }
  for (size_t i = kPrefix; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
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
  // A read-only .EXE is left alone, as Windows refuses to replace it: the user protected it.
  if (platform::GetAttributes(output).value_or(0) & platform::kAttrReadOnly) {
    return Fail(error, "the self-extracting archive is read-only: " + output);
  }
  // Written beside the output, so the rename that puts it in place stays in one folder.
  const std::string folder = output.substr(0, NameStart(output));
  RemoveLeftovers(folder);
  std::string temp;
  std::unique_ptr<platform::ReadWriteFile> out;
  for (int attempt = 0; !out && attempt < 100; ++attempt) {
    temp = platform::TemporaryFileName(folder, kSfxTemporaryPrefix);
    out = platform::ReadWriteFile::CreateNew(temp);
  }
  if (!out) return Fail(error, "cannot create a temporary file beside " + output);
  // From here on the temporary file is held in use until after the rename (or its removal), so a
  // conversion or add running meanwhile never sweeps it away.
  std::string reason;
  bool ok = Append(*out, *stub) && Append(*out, *archive) && out->Sync();
  if (!ok) reason = "cannot write " + temp;
  if (ok) {
    auto check = ArchiveReader::OpenFile(temp, &reason);
    ok = check != nullptr;
    if (ok && check->start() != stub->Size()) {
      // Something in the stub reads as a header: every reader would stop there.
      ok = false;
      reason = "the archive is not found right after the stub";
    }
    ok = ok && check->TestAll(&reason);
  }
  // A self-extracting archive that cannot be started is no success: on Linux the stub is run.
  if (ok && !platform::MakeExecutable(temp)) {
    ok = false;
    reason = "cannot make " + temp + " executable";
  }
  if (ok) {
    ok = platform::ReplaceFile(temp, output);
    if (!ok) reason = "cannot replace " + output;
  }
  if (ok) {
    // Renamed into place, so the new archive is the one there: a folder that cannot be flushed
    // leaves a power cut's window, and calling the conversion failed would say the old one stayed.
    static_cast<void>(platform::FlushFolderOf(output));
  } else {
    // One that stays is swept as a leftover by the next conversion into this folder.
    static_cast<void>(platform::DeleteFile(temp));
  }
  out.reset();
  if (!ok)
    return Fail(error, reason.empty() ? "the self-extracting archive does not check" : reason);
  return true;
}

}  // namespace tarvo::lzh
