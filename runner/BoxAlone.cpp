#include "runner/BoxAlone.h"

#include "ui/Application.h"
#include "ui/Form.h"

namespace tarvo::runner {

void ShowBoxAlone(ui::Application& app, BarAfterBox after, const std::function<void()>& show_box) {
  ui::Form* bar = app.main_form();
  const bool was_up = bar != nullptr && !bar->closed() && bar->visible();
  if (was_up) bar->Hide();
  show_box();
  // A box shown by a tick inside this one's modal loop may have closed the window meanwhile.
  if (was_up && after == BarAfterBox::kShowAgain && !bar->closed()) bar->ShowWindow();
}

}  // namespace tarvo::runner
