/*
 * Parses an unlha command line and runs an add, a test or a self-extracting conversion, mapping
 * the outcome to an unlha result code. The message is copied NUL-terminated into the caller's
 * buffer. Every entry is noexcept and catches everything, so no exception crosses the boundary.
 * UnlhaRunEntry brackets a run of adds on one archive with BeginAddRun and EndAddRun.
 */
#include "archiver/Unlha.h"

#include <cstring>
#include <exception>

#include "archiver/ArchiveTest.h"
#include "archiver/ArchiveWriter.h"
#include "archiver/Command.h"
#include "archiver/SfxConvert.h"
#include "archiver/UnlhaEntry.h"

namespace tarvo::lzh {

int RunUnlhaCommand(std::string_view line, std::string* message) noexcept {
  try {
    std::string error;
    const auto command = ParseUnlhaCommand(line, &error);
    if (!command) {
      *message = "bad command: " + error;
      return unlha::kRefused;
    }
    bool ok = false;
    if (command->kind == UnlhaCommand::Kind::kAdd) {
      AddOptions options;
      options.header_level = command->header_level;
      options.keep_attributes = command->keep_attributes;
      ok = AddToArchive(command->archive, command->files, options, &error);
    } else if (command->kind == UnlhaCommand::Kind::kTest) {
      // The report is the output, success or not: it names the damaged members.
      const bool tested = TestArchive(command->archive, message);
      return tested ? unlha::kOk : unlha::kFailed;
    } else {
      ok = ConvertToSfx(command->archive, command->gui_sfx, &error);
    }
    if (!ok) {
      *message = error.empty() ? std::string("failed") : error;
      return unlha::kFailed;
    }
    *message = "ok";
    return unlha::kOk;
  } catch (const std::exception& e) {
    // Building the message can throw again, and nothing may escape a noexcept function.
    try {
      *message = std::string("internal error: ") + e.what();
    } catch (...) {
    }
    return unlha::kInternalError;
  } catch (...) {
    return unlha::kInternalError;
  }
}

void CopyMessage(const std::string& message, char* out, size_t size) noexcept {
  if (out == nullptr || size == 0) return;
  // Cuts the message to leave room for the NUL. For example, size 5 and "failed" copy "fail" and
  // then the NUL.
  const size_t n = message.size() < size - 1 ? message.size() : size - 1;
  std::memcpy(out, message.data(), n);
  out[n] = '\0';
}

int UnlhaEntry(const char* command_line, std::string (*to_utf8)(const char*), char* output,
               size_t output_size) noexcept {
  std::string message;
  // Starts as refused, so a null command line returns kRefused with its message.
  int result = unlha::kRefused;
  try {
    if (command_line == nullptr) {
      message = "bad command: no command line";
    } else {
      result = RunUnlhaCommand(to_utf8(command_line), &message);
    }
  } catch (...) {
    message = "internal error";
    result = unlha::kInternalError;
  }
  CopyMessage(message, output, output_size);
  return result;
}

int UnlhaRunEntry(const char* archive, int phase, char* output, size_t output_size) noexcept {
  // Defaults to ok, so the begin phase, which reports nothing, returns kOk with "ok".
  std::string message = "ok";
  int result = unlha::kOk;
  try {
    if (archive == nullptr || *archive == '\0') {
      message = "bad call: no archive";
      result = unlha::kRefused;
    } else if (phase == unlha::kRunBegin) {
      BeginAddRun(archive);
    } else if (phase == unlha::kRunEnd) {
      std::string error;
      if (!EndAddRun(archive, &error)) {
        message = error.empty() ? std::string("failed") : error;
        result = unlha::kFailed;
      }
    } else {
      message = "bad call: unknown phase " + std::to_string(phase);
      result = unlha::kRefused;
    }
  } catch (...) {
    message = "internal error";
    result = unlha::kInternalError;
  }
  CopyMessage(message, output, output_size);
  return result;
}

}  // namespace tarvo::lzh
