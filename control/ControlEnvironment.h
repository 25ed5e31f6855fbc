// What the settings program takes from the operating system, gathered in one value so that a
// test can place the program in a folder of its own: the program folder, the Windows and system
// directories, the Startup folder, the default files of a first start, and the calls that leave
// the program (the Startup registration and the help viewer).
//
// FromPlatform() fills it from platform/ for the real program; tests build one over temporary
// folders and may replace the calls with recorders.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvo::control {

struct ControlEnvironment {
  // The folder of the program's own executable, ending in the separator. The settings file, the
  // runner named as the Startup registration's target and the help file lie here.
  std::string program_folder;
  // No trailing separator. The backup folder may not be this one.
  std::string windows_dir;
  // The folders the runner takes the archiver library from, in its order (the program folder,
  // then the system's library folders): the archive option is offered when it lies in one.
  std::vector<std::string> library_folders;
  // The current user's Startup folder without a trailing separator; "" when unknown.
  std::string startup_folder;
  // The file name of the Startup registration ("TARVO.lnk" on Windows).
  std::string startup_link_name;
  // The file name of the archiver library ("UNLHA32.DLL" on Windows).
  std::string archiver_library_name;
  // The file name of the runner beside this program ("TARVO.exe" on Windows).
  std::string runner_file_name;
  // The files a first start offers, in order, whether they exist or not.
  std::vector<std::string> default_files;

  // Writes the Startup registration: target, link file, description, working directory (left
  // unset when empty). False when refused or failed.
  std::function<bool(const std::string& target, const std::string& link_path,
                     const std::string& description, const std::string& working_dir)>
      make_shell_link;
  // Opens the help file at its contents page / closes the help window opened for it.
  std::function<bool(const std::string& help_file)> show_help;
  std::function<void(const std::string& help_file)> quit_help;

  static ControlEnvironment FromPlatform();
};

}  // namespace tarvo::control
