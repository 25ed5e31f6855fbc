/*
 * Loads the archiver library at run time and passes it command lines. BindUnlha loads the module
 * and stores its three entries in process-wide pointers, which FreeUnlha clears. AskUnlha joins
 * the parts into one line and sends it through the wide entry when there is one. Otherwise it uses
 * the code-page entry, but only if the line survives a round trip through the code page, and it
 * turns the output into UTF-8. CallUnlha adds the error box on failure, and MarkUnlhaRun brackets
 * a run of adds.
 */
#include "runner/Lhacall.h"

#include <array>

#include "platform/Utf8.h"
#include "runner/BoxAlone.h"
#include "ui/Application.h"

namespace tarvo::runner {

std::unique_ptr<platform::DynamicLibrary> UnlhaModule;
unlha::Entry UnlhaProc = nullptr;
unlha::WideEntry UnlhaWideProc = nullptr;
unlha::RunEntry UnlhaRunProc = nullptr;

namespace {

// Every part gets a trailing blank, so {"a","b"} gives "a b " and an empty list gives "".
std::string JoinParts(const std::vector<std::string>& parts) {
  std::string line;
  for (const std::string& part : parts) {
    line += part;
    line += ' ';
  }
  return line;
}

}  // namespace

bool BindUnlha(const std::string& file_name) {
  // Freeing first means a failed load leaves nothing bound, not the pointers of an earlier module.
  FreeUnlha();
  UnlhaModule = platform::DynamicLibrary::Load(file_name);
  if (UnlhaModule == nullptr) return false;
  UnlhaProc = reinterpret_cast<unlha::Entry>(UnlhaModule->Find(unlha::kEntryName));
  UnlhaWideProc = reinterpret_cast<unlha::WideEntry>(UnlhaModule->Find(unlha::kWideEntryName));
  UnlhaRunProc = reinterpret_cast<unlha::RunEntry>(UnlhaModule->Find(unlha::kRunEntryName));
  // Only the narrow entry decides success; the wide and run entries may stay null.
  return UnlhaProc != nullptr;
}

void FreeUnlha() {
  // The pointers are cleared before the module is released, so none points into unloaded code.
  UnlhaProc = nullptr;
  UnlhaWideProc = nullptr;
  UnlhaRunProc = nullptr;
  UnlhaModule.reset();
}

bool UnlhaBound() {
  return UnlhaModule != nullptr && UnlhaProc != nullptr;
}

std::string ComposeUnlhaLine(const std::vector<std::string>& parts) {
  std::string line = platform::Utf8ToAnsi(JoinParts(parts));
  // The cut counts bytes after conversion: a 600-byte part becomes 576 bytes, leaving one byte of
  // the buffer for the NUL.
  if (line.size() > unlha::kBufferSize - 1) line.resize(unlha::kBufferSize - 1);
  return line;
}

std::u16string ComposeUnlhaWideLine(const std::vector<std::string>& parts) {
  std::u16string line =
      platform::Utf8ToUtf16(JoinParts(parts), platform::kUtf8Exact).value_or(std::u16string());
  if (line.size() > unlha::kBufferSize - 1) line.resize(unlha::kBufferSize - 1);
  return line;
}

UnlhaAnswer AskUnlha(ui::Application& app, const std::vector<std::string>& parts) {
  UnlhaAnswer answer;
  if (!UnlhaBound()) {
    answer.output = "the archiver library is not loaded";
    return answer;
  }
  // The library writes its report here: "ok", or why the command failed.
  std::array<char, unlha::kBufferSize> output{};
  void* const window = app.NativeOwner();
  bool passed = false;
  if (UnlhaWideProc != nullptr) {
    const std::u16string line = ComposeUnlhaWideLine(parts);
    if (!line.empty()) {
      answer.result = UnlhaWideProc(window, line.c_str(), output.data(), unlha::kBufferSize);
      passed = true;
    }
  } else {
    const std::string utf8 = JoinParts(parts);
    const std::string ansi = platform::Utf8ToAnsi(utf8);
    // If the code page cannot hold a character, the round trip differs from the original and
    // nothing is passed.
    if (platform::AnsiToUtf8(ansi) == utf8) {
      const std::string line = ComposeUnlhaLine(parts);
      answer.result = UnlhaProc(window, line.c_str(), output.data(), unlha::kBufferSize);
      passed = true;
    }
  }
  if (!passed) {
    answer.output = "a path cannot be passed to the archiver library in this system's code page";
    return answer;
  }
  // The forced NUL keeps a library that fills the whole buffer from leaving the output
  // unterminated.
  output.back() = '\0';
  answer.output = output.data();
  // Our library answers in UTF-8; another one may answer in the system's code page.
  if (!platform::IsUtf8(answer.output)) answer.output = platform::AnsiToUtf8(answer.output);
  return answer;
}

bool CallUnlha(ui::Application& app, const std::vector<std::string>& parts, std::string* output) {
  UnlhaAnswer answer = AskUnlha(app, parts);
  if (output != nullptr) *output = std::move(answer.output);
  if (answer.ok()) return true;
  ShowUnlhaFailure(app);
  return false;
}

bool MarkUnlhaRun(const std::string& archive, bool begin) {
  // Without the library or its run entry the answer is true, so the adds go ahead as usual.
  if (!UnlhaBound() || UnlhaRunProc == nullptr) return true;
  std::array<char, unlha::kBufferSize> output{};
  return UnlhaRunProc(nullptr, archive.c_str(), begin ? unlha::kRunBegin : unlha::kRunEnd,
                      output.data(), unlha::kBufferSize) == unlha::kOk;
}

void ShowUnlhaFailure(ui::Application& app) {
  // The run goes on after the box: the bar comes back when it is dismissed.
  ShowBoxAlone(app, BarAfterBox::kShowAgain,
               [&] { app.MessageBox(ui::MessageKind::kError, kUnlhaFailureText); });
}

}  // namespace tarvo::runner
