#include "runner/Lhacall.h"

#include <array>

#include "ui/Application.h"

namespace tarvo::runner {

std::unique_ptr<platform::DynamicLibrary> UnlhaModule;
void* UnlhaProc = nullptr;

bool BindUnlha(const std::string& file_name) {
  FreeUnlha();
  UnlhaModule = platform::DynamicLibrary::Load(file_name);
  if (UnlhaModule == nullptr) return false;
  UnlhaProc = UnlhaModule->Find(kUnlhaEntryName);
  return UnlhaProc != nullptr;
}

void FreeUnlha() {
  UnlhaProc = nullptr;
  UnlhaModule.reset();
}

bool UnlhaBound() {
  return UnlhaModule != nullptr && UnlhaProc != nullptr;
}

std::string ComposeUnlhaLine(const std::vector<std::string>& parts) {
  std::string line;
  for (const std::string& part : parts) {
    line += part;
    line += ' ';
  }
  line = platform::Utf8ToAnsi(line);
  if (line.size() > kUnlhaBufferSize - 1) line.resize(kUnlhaBufferSize - 1);
  return line;
}

bool CallUnlha(ui::Application& app, const std::vector<std::string>& parts) {
  if (!UnlhaBound()) {
    ShowUnlhaFailure(app);
    return false;
  }
  const std::string line = ComposeUnlhaLine(parts);
  // The library may write its report here; nobody reads it.
  std::array<char, kUnlhaBufferSize> output{};
  // No native window handle is handed over: the framework keeps its windows to itself, and the
  // library needs no owner for the commands the runner passes.
  const int32_t result =
      InvokeUnlhaEntry(UnlhaProc, nullptr, line.c_str(), output.data(), kUnlhaBufferSize);
  if (result == 0) return true;
  ShowUnlhaFailure(app);
  return false;
}

void ShowUnlhaFailure(ui::Application& app) {
  app.MessageBox(ui::MessageKind::kError, kUnlhaFailureText);
}

}  // namespace tarvo::runner
