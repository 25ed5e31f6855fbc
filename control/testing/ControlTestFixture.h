// The fixture of the settings program's tests: a program folder, a Windows directory, a system
// directory, a drive root and a Startup folder of their own under one temporary folder, the
// window made on the headless backend as the program makes it, and recorders for the calls that
// leave the program (Startup registration, help). Tests act through the framework as a user
// would: clicks, drops, dialog answers, the close box.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/DirFm.h"
#include "control/MainFM.h"
#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "tests/support/TestSupport.h"
#include "ui/Application.h"
#include "ui/headless/HeadlessBackend.h"

namespace tarvo::control {

class ControlTest : public ::testing::Test {
 protected:
  struct LinkCall {
    std::string target, link_path, description, working_dir;
  };

  ControlTest()
      : prog_(MakeFolder("prog") + platform::kPathSeparator),
        windows_(MakeFolder("Windows")),
        system_(MakeFolder("System")),
        drive_(MakeFolder("drive")),
        startup_(MakeFolder("Startup")) {
    env_.program_folder = prog_;
    env_.windows_dir = windows_;
    env_.library_folders = {prog_, system_};
    env_.startup_folder = startup_;
    env_.startup_link_name = "TARVO.lnk";
    env_.archiver_library_name = "UNLHA32.DLL";
    env_.runner_file_name = "TARVO.exe";
    env_.default_files = {Join(windows_, "SYSTEM.DAT"), Join(windows_, "USER.DAT"),
                          Join(windows_, "WIN.INI"),    Join(windows_, "SYSTEM.INI"),
                          Join(drive_, "AUTOEXEC.BAT"), Join(drive_, "CONFIG.SYS")};
    env_.make_shell_link = [this](const std::string& target, const std::string& link,
                                  const std::string& description, const std::string& dir) {
      links_.push_back({target, link, description, dir});
      return true;
    };
    env_.show_help = [this](const std::string& file) {
      helps_shown_.push_back(file);
      return help_opens_;
    };
    env_.quit_help = [this](const std::string& file) { helps_quit_.push_back(file); };
  }

  // Makes the application and the main window, as the program does: on the headless backend, or
  // on `backend` (a window system's; backend_ is then null).
  TMainF& Start(std::unique_ptr<ui::Backend> backend = nullptr) {
    main_ = nullptr;
    app_.reset();
    if (backend == nullptr) backend = std::make_unique<ui::HeadlessBackend>();
    backend_ = dynamic_cast<ui::HeadlessBackend*>(backend.get());
    app_ = std::make_unique<ui::Application>(std::move(backend));
    app_->SetTitle("TARVO Control");
    app_->SetHelpFile("Tarvo.hlp");
    main_ = &app_->CreateForm<TMainF>(env_);
    return *main_;
  }

  // Closes the window with its button, as the user does; true when it closed.
  bool CloseWindow() {
    Act([&] { main_->EndB.PerformClick(); });
    return app_->terminated();
  }

  // A user's action, inside the application's guard.
  void Act(const std::function<void()>& action) { app_->Guarded(action); }

  // ---- files --------------------------------------------------------------------------------

  std::string Join(const std::string& folder, const std::string& name) const {
    return folder + platform::kPathSeparator + name;
  }
  // `relative` is written with '/'; the path returned has the platform's separators.
  std::string Native(const std::string& relative) const {
    std::string path = root_.path() + platform::kPathSeparator;
    for (char c : relative) path += c == '/' ? platform::kPathSeparator : c;
    return path;
  }
  std::string MakeFolder(const std::string& relative) const {
    const std::string path = Native(relative);
    std::filesystem::create_directories(tarvo::testing::Utf8Path(path));
    return path;
  }
  std::string MakeFile(const std::string& relative, const std::string& content = "data") const {
    root_.WriteFile(relative, content);
    return Native(relative);
  }
  void RemoveFolder(const std::string& path) const {
    std::filesystem::remove_all(tarvo::testing::Utf8Path(path));
  }

  // The settings file beside the program; lines given with "\n" are written with CR LF.
  void WriteSettings(const std::string& text) const {
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    root_.WriteFile("prog/tarvo.ini", crlf);
  }
  std::string SettingsPath() const { return prog_ + "tarvo.ini"; }
  bool SettingsExist() const { return tarvo::testing::PathExists(SettingsPath()); }
  IniFile Settings() const { return IniFile(SettingsPath()); }
  // A settings file with a stored list of `files` and the backup folder `folder`.
  void WriteStoredList(const std::vector<std::string>& files, const std::string& folder,
                       const std::string& extra = "") const {
    std::string text = "[FILES]\nNumber=" + std::to_string(files.size()) + "\n";
    for (size_t i = 0; i < files.size(); ++i) {
      text += "Number_" + std::to_string(i + 1) + "=" + files[i] + "\n";
    }
    text += "[BACKUP]\nPATH=" + folder + "\n" + extra;
    WriteSettings(text);
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : backend_->message_boxes()) texts.push_back(box.text);
    return texts;
  }

  tarvo::testing::TempDir root_;
  std::string prog_;  // ends in the separator
  std::string windows_, system_, drive_, startup_;
  ControlEnvironment env_;
  std::vector<LinkCall> links_;
  std::vector<std::string> helps_shown_, helps_quit_;
  bool help_opens_ = true;  // what the help viewer answers
  std::unique_ptr<ui::Application> app_;
  ui::HeadlessBackend* backend_ = nullptr;
  TMainF* main_ = nullptr;
};

}  // namespace tarvo::control
