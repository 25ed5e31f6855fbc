/*
 * Builds the real program's environment. Each folder, file name and default list is read from
 * platform/ once, when this runs. The three outgoing calls are lambdas that call into platform/
 * again each time they are invoked, so a test can swap any of them for a recorder.
 */
#include "control/ControlEnvironment.h"

#include "platform/Platform.h"

#ifndef TARVO_RUNNER_FILE_NAME
#error "TARVO_RUNNER_FILE_NAME comes from control/CMakeLists.txt"
#endif

namespace tarvo::control {

ControlEnvironment ControlEnvironment::FromPlatform() {
  ControlEnvironment env;
  env.program_folder = platform::ProgramFolder();
  env.windows_dir = platform::WindowsDirectory();
  env.library_folders = platform::LibraryFolders();
  env.startup_folder = platform::StartupFolderPath();
  env.startup_link_name = platform::StartupLinkName();
  env.archiver_library_name = platform::ArchiverLibraryName();
  // Fixed at build time by the TARVO_RUNNER_FILE_NAME definition; the #error above stops any build
  // that lacks it.
  env.runner_file_name = TARVO_RUNNER_FILE_NAME;
  env.default_files = platform::DefaultBackupFiles();
  env.make_shell_link = [](const std::string& target, const std::string& link_path,
                           const std::string& description, const std::string& working_dir) {
    return platform::MakeShellLink(target, link_path, description, working_dir);
  };
  env.show_help = [](const std::string& help_file) {
    return platform::ShowHelpContents(help_file);
  };
  // The result of closing the help window is not reported: quit_help returns nothing.
  env.quit_help = [](const std::string& help_file) { platform::QuitHelp(help_file); };
  return env;
}

}  // namespace tarvo::control
