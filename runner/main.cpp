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
  const platform::InstanceLock::Result instance = platform::InstanceLock::Acquire(kInstanceName);
  // A runner already at work: this one leaves without a trace.
  if (instance.outcome == platform::InstanceLock::Outcome::kHeldByAnother) return 0;

  ui::Application app(ui::MakeDefaultBackend());
  app.SetTitle("TARVO");
  app.SetToolWindow(true);
  if (instance.outcome != platform::InstanceLock::Outcome::kTaken) {
    // Without the lock no run can be sure to be the only one: none is made, and the user is
    // told, since a silent end would look like a backup that happened.
    app.MessageBox(ui::MessageKind::kError,
                   runner::InstanceLockFailureText(platform::ProgramFolder(), instance.reason));
    return 1;
  }
  app.CreateForm<runner::TMainF>();
  app.Run();
  return 0;
}
