// How long the settings program takes to open its window on the system's real toolkit (Qt on
// Linux, Win32 on Windows: under wine here) with a long file list, and to show a thousand
// dropped files. Prints "open-ms drop-ms entries open-cpu-ms": open is the wall time from
// creating the window (which reads tarvo.ini and fills the list) until it shows with every
// pending event handled; drop is from the drop until the list shows the new entries; open-cpu
// is the processor time of the whole process until the window showed (std::clock: on Linux the
// process's CPU time, under the Windows C runtime the wall time since the start).
//
//   control_list_open make COUNT PROGRAM_FOLDER   COUNT small files in PROGRAM_FOLDER/files and a
//                                                 tarvo.ini that lists them all
//   control_list_open open PROGRAM_FOLDER [DROP]  opens the window; then drops the first DROP
//                                                 listed files on it again
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "control/ControlEnvironment.h"
#include "control/MainFM.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "ui/Application.h"
#include "ui/Backend.h"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

std::string FilePath(const std::string& folder, int n) {
  return platform::JoinPath(platform::JoinPath(folder, "files"),
                            "listed file " + std::to_string(n) + ".txt");
}

int Make(int count, const std::string& folder) {
  if (!platform::CreateFolders(platform::JoinPath(folder, "files"))) return 1;
  std::string text =
      "[Option]\r\nOption1=1\r\nLZH=0\r\nDelay=0\r\nShowInfo=1\r\nJapanese=1\r\n\r\n[BACKUP]\r\n"
      "PATH=" +
      folder + "\r\nFileName=TARVO\r\n\r\n[FILES]\r\nNumber=" + std::to_string(count) + "\r\n";
  for (int n = 1; n <= count; ++n) {
    const std::string path = FilePath(folder, n);
    std::ofstream(path) << "x";  // ASCII names: no conversion needed
    text += "Number_" + std::to_string(n) + "=" + path + "\r\n";
  }
  std::ofstream(platform::JoinPath(folder, "tarvo.ini"), std::ios::binary) << text;
  return 0;
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "make") == 0) return Make(std::atoi(argv[2]), argv[3]);
  if ((argc != 3 && argc != 4) || std::strcmp(argv[1], "open") != 0) {
    std::fprintf(stderr, "usage: control_list_open make COUNT FOLDER | open FOLDER [DROP]\n");
    return 2;
  }
  const std::string folder = argv[2];
  const int drop = argc == 4 ? std::atoi(argv[3]) : 0;
  ui::Application app(ui::MakeDefaultBackend());
  app.SetTitle("TARVO Control");
  control::ControlEnvironment environment = control::ControlEnvironment::FromPlatform();
  environment.program_folder = platform::JoinPath(folder, "");

  const Clock::time_point start = Clock::now();
  control::TMainF& form = app.CreateForm<control::TMainF>(environment);
  form.ShowWindow();
  app.ProcessMessages();
  const long long open_ms = MsSince(start);
  const long long open_cpu_ms = static_cast<long long>(std::clock()) * 1000 / CLOCKS_PER_SEC;

  long long drop_ms = 0;
  if (drop > 0) {
    std::vector<std::string> paths;
    for (int n = 1; n <= drop; ++n) paths.push_back(FilePath(folder, n));
    const Clock::time_point dropped = Clock::now();
    form.PerformDropFiles(paths);
    app.ProcessMessages();
    drop_ms = MsSince(dropped);
  }
  std::printf("%lld %lld %d %lld\n", open_ms, drop_ms, form.FN.count(), open_cpu_ms);
  return 0;
}
