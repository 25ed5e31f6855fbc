// BoxAlone: shows one of the runner's message boxes with the runner's bar out of sight. The
// bar usually sits in the middle of the screen, where the box goes too; left up, a sliver of it
// showed around the box, looking like a second, broken window.
#pragma once

#include <functional>

namespace tarvo::ui {
class Application;
}

namespace tarvo::runner {

// What becomes of the bar when the box has been dismissed.
enum class BarAfterBox {
  kShowAgain,   // the run goes on: the bar comes back
  kStayHidden,  // the runner ends: the bar is not flashed up again just to close
};

// Hides the application's main form (the bar) while `show_box` runs, if it is up, and shows it
// again afterwards when `after` asks for it. Without a main form, only runs `show_box`.
void ShowBoxAlone(ui::Application& app, BarAfterBox after, const std::function<void()>& show_box);

}  // namespace tarvo::runner
