// TarvoCTR, the settings program: one window, "TARVO Control", that edits tarvo.ini beside it.
#include <clocale>

#include "control/MainFM.h"
#include "ui/Application.h"
#include "ui/Backend.h"

int main() {
  // Case-blind comparisons of the close check follow the user's locale.
  std::setlocale(LC_CTYPE, "");
  tarvo::ui::Application app(tarvo::ui::MakeDefaultBackend());
  app.SetTitle("TARVO Control");
  // A bare name until the Help menu asks for help; then the full path beside the program.
  app.SetHelpFile("Tarvo.hlp");
  app.CreateForm<tarvo::control::TMainF>();
  app.Run();
  return 0;
}
