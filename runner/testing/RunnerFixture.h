// The runner's window on the headless backend with a virtual clock, in a program folder of its
// own: the tests write a tarvo.ini there, create TMainF, and move the clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "runner/ExeFm.h"
#include "tests/support/TestSupport.h"
#include "ui/Application.h"
#include "ui/headless/HeadlessBackend.h"

namespace tarvo::runner::testing {

class RunnerFixture : public ::testing::Test {
 protected:
  RunnerFixture();
  ~RunnerFixture() override;

  // The program folder, ending in the separator; tarvo.ini lies here.
  std::string ProgramFolder() const;
  std::string IniPath() const { return ProgramFolder() + "tarvo.ini"; }
  // Writes tarvo.ini from lines such as "[Option]", "Option1=1" (joined with CR LF).
  void WriteIni(const std::vector<std::string>& lines) const;
  // A key as the runner left it, or "<missing>".
  std::string IniValue(const std::string& section, const std::string& key) const;

  // The settings of a due copy run into `backup`: schedule 1, no delay, status display on,
  // `files` listed. Each override "Section/Key=value" ("Key=value" for the Option section)
  // replaces that key or adds it.
  std::vector<std::string> DueSettings(const std::string& backup,
                                       const std::vector<std::string>& files,
                                       const std::vector<std::string>& overrides = {}) const;

  // Creates the application and TMainF (running FormCreate).
  TMainF& Start();
  // Moves the virtual clock by `seconds` whole seconds (one timer tick each).
  void Tick(int seconds = 1) { backend().AdvanceTime(1000LL * seconds); }
  // Ticks until the window has closed (at most `limit_seconds`).
  void RunToEnd(int limit_seconds = 120);
  bool Closed() const { return form_ == nullptr || form_->closed(); }

  ui::HeadlessBackend& backend() const { return *backend_; }
  TMainF& form() const { return *form_; }
  // The captions set on the status line, without the "Info: " prefix.
  std::vector<std::string> StatusTexts() const;
  // Texts of the message boxes shown so far.
  std::vector<std::string> MessageTexts() const;
  int CountInWindowLog(const std::string& entry) const;

  // Files and folders below work_, named with '/' whatever the system's separator; the full
  // native path is returned.
  std::string File(const std::string& relative, const std::string& content) const;
  std::string Dir(const std::string& relative) const;
  std::string At(const std::string& relative) const;
  static std::string Native(std::string relative);
  // `folder`, the separator and `name`.
  static std::string In(const std::string& folder, const std::string& name) {
    return folder + platform::kPathSeparator + name;
  }

  tarvo::testing::TempDir program_;
  tarvo::testing::TempDir work_;  // backup folders and sources
  platform::Date today_{2024, 5, 2};
  // The runner's switch that backs up whatever the schedule.
  bool back_up_now_ = false;
  // The user's state folder the runner falls back to for its log (not made in advance).
  std::string StateFolder() const { return At("state"); }

 private:
  std::unique_ptr<ui::Application> app_;
  ui::HeadlessBackend* backend_ = nullptr;
  TMainF* form_ = nullptr;
};

}  // namespace tarvo::runner::testing
