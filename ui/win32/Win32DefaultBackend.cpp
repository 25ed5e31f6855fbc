// On Windows the programs run on real windows.
#include "ui/Backend.h"
#include "ui/win32/Win32Backend.h"

namespace tarvo::ui {

std::unique_ptr<Backend> MakeDefaultBackend() {
  return MakeWin32Backend();
}

}  // namespace tarvo::ui
