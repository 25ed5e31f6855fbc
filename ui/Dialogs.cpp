/*
 * Runs the file-open dialog through the application's backend and keeps the paths it reports.
 */
#include "ui/Dialogs.h"

#include "ui/Application.h"

namespace tarvo::ui {

bool OpenDialog::Execute() {
  // Cleared first so that a run the backend cancels leaves files() empty.
  files_.clear();
  return app_.backend().RunOpenDialog(*this);
}

void OpenDialog::SetResult(std::vector<std::string> files) {
  files_ = std::move(files);
  file_name = files_.empty() ? std::string() : files_.front();
}

}  // namespace tarvo::ui
