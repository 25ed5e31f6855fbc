// The default backend of Linux builds: Qt on the desktop, or, with no display to open, the
// headless backend in real time, which writes message boxes and status texts as lines of text
// (a session started at log-on without a graphical desktop still makes its backup).
// TARVO_UI=headless asks for the headless backend even with a display (scripts and tests that
// read those lines).
#include <cstdlib>
#include <string>

#include "ui/Backend.h"
#include "ui/headless/HeadlessBackend.h"
#include "ui/qt/QtBackend.h"
#include "ui/qt/QtConvert.h"

namespace tarvo::ui {

std::unique_ptr<Backend> MakeDefaultBackend() {
  const char* choice = std::getenv("TARVO_UI");
  const bool headless = choice != nullptr && std::string(choice) == "headless";
  if (!headless && QtDisplayAvailable()) return MakeQtBackend();
  return std::make_unique<HeadlessBackend>(HeadlessBackend::Clock::kReal);
}

}  // namespace tarvo::ui
