// How long each program takes to read a large settings file, and the memory it needs: the
// runner's start-up reads plus its reading of the file list (as its run reads it, the same calls
// as RunBackup), or the settings program's whole start-up (FormCreate), on the headless backend
// over a program folder with that tarvo.ini. Prints "wall-ms cpu-ms peak-RSS-KiB list-entries"
// (CPU time is user + system of the whole process; the machine's other jobs disturb it least).
//
//   settings_load make CASE PROGRAM_FOLDER   writes PROGRAM_FOLDER/tarvo.ini for CASE:
//       entries100k   100,000 entries, each naming an existing file
//       file50mb      a 50 MB file: 180,000 entries with long paths that do not exist, and a
//                     section of filler lines after them
//       hugecount     Number=2147483647 with three entries
//   settings_load runner|control PROGRAM_FOLDER
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "control/ControlEnvironment.h"
#include "control/MainFM.h"
#include "platform/Platform.h"
#include "runner/ExeFm.h"
#include "settings/Keys.h"
#include "ui/Application.h"
#include "ui/headless/HeadlessBackend.h"

namespace {

using namespace tarvo;

int Make(const std::string& which, const std::string& folder) {
  const std::string existing = platform::JoinPath(folder, "listed.txt");
  std::ofstream(existing) << "x";
  std::string text =
      "[Option]\r\nOption1=1\r\nLZH=0\r\nDelay=0\r\nShowInfo=1\r\n\r\n[BACKUP]\r\n"
      "PATH=" +
      folder + "\r\nFileName=TARVO\r\n\r\n[FILES]\r\n";
  if (which == "entries100k") {
    text += "Number=100000\r\n";
    for (int n = 1; n <= 100000; ++n) {
      text += "Number_" + std::to_string(n) + "=" + existing + "\r\n";
    }
  } else if (which == "file50mb") {
    text += "Number=180000\r\n";
    const std::string long_folder = "/srv/archive/" + std::string(200, 'd') + "/";
    for (int n = 1; n <= 180000; ++n) {
      text += "Number_" + std::to_string(n) + "=" + long_folder + "file" + std::to_string(n) +
              ".dat\r\n";
    }
    text += "\r\n[Filler]\r\n";
    for (int n = 0; text.size() < 50u * 1000 * 1000; ++n) {
      text += "line" + std::to_string(n) + "=" + std::string(60, 'f') + "\r\n";
    }
  } else if (which == "hugecount") {
    text += "Number=2147483647\r\nNumber_1=" + existing + "\r\nNumber_7=" + existing +
            "\r\nNumber_2000000000=" + existing + "\r\n";
  } else {
    return 2;
  }
  text += "\r\n[DATE]\r\nYear=2024\r\nMonth=1\r\nDay=1\r\n";
  std::ofstream(platform::JoinPath(folder, "tarvo.ini"), std::ios::binary) << text;
  return 0;
}

long PeakKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long long CpuMs() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000LL + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "make") == 0) return Make(argv[2], argv[3]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: settings_load make CASE FOLDER | runner|control FOLDER\n");
    return 2;
  }
  const std::string program = argv[1];
  const std::string folder = platform::JoinPath(argv[2], "");
  ui::Application app(std::make_unique<ui::HeadlessBackend>());
  size_t entries = 0;
  const auto start = std::chrono::steady_clock::now();
  if (program == "runner") {
    runner::RunnerEnvironment environment;
    environment.program_folder = folder;
    runner::TMainF& form = app.CreateForm<runner::TMainF>(environment);
    for (std::string& path :
         form.IniFile->ReadNumberedStrings(keys::kFiles, keys::kFileEntryPrefix, form.FileCount)) {
      if (platform::FileExists(path)) form.FileList->push_back(std::move(path));
    }
    entries = form.FileList->size();
  } else if (program == "control") {
    control::ControlEnvironment environment = control::ControlEnvironment::FromPlatform();
    environment.program_folder = folder;
    control::TMainF& form = app.CreateForm<control::TMainF>(environment);
    entries = static_cast<size_t>(form.FileCount);
  } else {
    return 2;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%lld %lld %ld %zu\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
              CpuMs(), PeakKiB(), entries);
  return 0;
}
