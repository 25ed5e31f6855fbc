// The default backend of builds that have no window-system backend yet: the headless one,
// running in real time, which reports message boxes and status texts as lines of text.
#include "ui/Backend.h"
#include "ui/headless/HeadlessBackend.h"

namespace tarvo::ui {

std::unique_ptr<Backend> MakeDefaultBackend() {
  return std::make_unique<HeadlessBackend>(HeadlessBackend::Clock::kReal);
}

}  // namespace tarvo::ui
