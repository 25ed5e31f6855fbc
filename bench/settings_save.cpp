// How long the settings program's save takes with a long file list: a program folder with a
// tarvo.ini listing COUNT existing files (made once), the settings program's start-up on the
// headless backend, then its save (FormClose) timed alone. Prints
// "save-ms list-entries file-bytes".
//
//   settings_save make COUNT PROGRAM_FOLDER   makes the listed files and the tarvo.ini
//   settings_save save PROGRAM_FOLDER          loads and saves once
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "control/ControlEnvironment.h"
#include "control/MainFM.h"
#include "platform/Platform.h"
#include "ui/Application.h"
#include "ui/headless/HeadlessBackend.h"

namespace {

using namespace tarvo;

int Make(int count, const std::string& folder) {
  const std::string data = platform::JoinPath(folder, "data");
  if (!platform::CreateFolders(data)) return 1;
  std::string text = "[FILES]\r\nNumber=" + std::to_string(count) + "\r\n";
  for (int n = 1; n <= count; ++n) {
    const std::string file = platform::JoinPath(data, "listed-file-" + std::to_string(n) + ".txt");
    std::ofstream(file) << "x";
    text += "Number_" + std::to_string(n) + "=" + file + "\r\n";
  }
  text += "\r\n[BACKUP]\r\nPATH=" + folder + "\r\nFileName=TARVO\r\n\r\n[Option]\r\nOption1=2\r\n";
  text += "\r\n[DATE]\r\nYear=2024\r\nMonth=1\r\nDay=1\r\n";
  std::ofstream(platform::JoinPath(folder, "tarvo.ini"), std::ios::binary) << text;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "make") == 0) return Make(std::stoi(argv[2]), argv[3]);
  if (argc != 3 || std::strcmp(argv[1], "save") != 0) {
    std::fprintf(stderr, "usage: settings_save make COUNT FOLDER | save FOLDER\n");
    return 2;
  }
  const std::string folder = platform::JoinPath(argv[2], "");
  ui::Application app(std::make_unique<ui::HeadlessBackend>());
  control::ControlEnvironment environment = control::ControlEnvironment::FromPlatform();
  environment.program_folder = folder;
  control::TMainF& form = app.CreateForm<control::TMainF>(environment);
  ui::CloseAction action{};
  const auto start = std::chrono::steady_clock::now();
  form.FormClose(action);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::string saved;
  if (!platform::ReadWholeFile(platform::ResolveNameIgnoringCase(folder, "tarvo.ini"), saved)) {
    saved.clear();  // printed as a save of 0 bytes, which no working save gives
  }
  std::printf("%.1f %d %zu\n", std::chrono::duration<double, std::milli>(elapsed).count(),
              form.FileCount, saved.size());
  return 0;
}
