// The runner's copy backup alone, for bench/runner_copy.sh: the window is made on the headless
// backend over the settings file in PROGRAM_FOLDER (as TARVO would find it beside itself), the
// list is read as a run reads it, and only CopyBackup is timed. Prints the milliseconds.
//
//   runner_copy_stage PROGRAM_FOLDER
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/Platform.h"
#include "runner/ExeFm.h"
#include "settings/Keys.h"
#include "ui/Application.h"
#include "ui/headless/HeadlessBackend.h"

int main(int argc, char** argv) {
  using namespace tarvo;
  if (argc != 2) {
    std::fprintf(stderr, "usage: runner_copy_stage PROGRAM_FOLDER\n");
    return 2;
  }
  runner::RunnerEnvironment environment;
  environment.program_folder = platform::JoinPath(argv[1], "");
  ui::Application app(std::make_unique<ui::HeadlessBackend>());
  runner::TMainF& form = app.CreateForm<runner::TMainF>(environment);
  for (std::string& path :
       form.IniFile->ReadNumberedStrings(keys::kFiles, keys::kFileEntryPrefix, form.FileCount)) {
    if (platform::FileExists(path)) form.FileList->push_back(std::move(path));
  }
  form.FileCount = static_cast<int32_t>(form.FileList->size());

  const auto start = std::chrono::steady_clock::now();
  form.CopyBackup();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%lld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  return 0;
}
