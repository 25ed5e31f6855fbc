// TARVO, the backup runner: started at log-on, it runs at most once at a time, shows its bar,
// backs up when due and ends. It takes no arguments; the settings file beside it says it all.
#include "platform/Platform.h"
#include "runner/ExeFm.h"
#include "runner/Lhacall.h"
#include "ui/Application.h"

namespace {

// The module start of the archiver binding and its end procedure: the library is bound before
// anything else runs and freed when the program ends, whichever way it ends.
struct UnlhaBinding {
  UnlhaBinding() { tarvo::runner::BindUnlha(tarvo::platform::ArchiverLibraryName()); }
  ~UnlhaBinding() { tarvo::runner::FreeUnlha(); }
};

constexpr char kInstanceName[] = "MutexObjectForTARVO";

}  // namespace

int main() {
  using namespace tarvo;
  const UnlhaBinding binding;
  // A runner already at work: this one leaves without a trace.
  const std::unique_ptr<platform::InstanceLock> instance =
      platform::InstanceLock::Acquire(kInstanceName);
  if (instance == nullptr) return 0;

  ui::Application app(ui::MakeDefaultBackend());
  app.SetTitle("TARVO");
  app.SetToolWindow(true);
  app.CreateForm<runner::TMainF>();
  app.Run();
  return 0;
}
