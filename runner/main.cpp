// TARVO, the backup runner: started at log-on, it runs at most once at a time per program folder,
// shows its bar, backs up when due and ends. The settings file beside it says what to do; the
// one switch, "--now", backs up whatever the schedule says. The exit code tells a script how the
// run went (runner::RunnerExit).
#include <string>

#include "platform/Platform.h"
#include "runner/ExeFm.h"
#include "runner/Lhacall.h"
#include "runner/RunReport.h"
#include "ui/Application.h"

namespace {

// Binds the archiver library before anything else runs and frees it when the program ends,
// whichever way it ends.
struct UnlhaBinding {
  UnlhaBinding() { tarvo::runner::BindUnlha(tarvo::platform::ArchiverLibraryName()); }
  ~UnlhaBinding() { tarvo::runner::FreeUnlha(); }
};

// The runner of the whole session, as it always was; and the lock of the program folder, which
// every runner of that folder meets whatever its environment.
constexpr char kInstanceName[] = "MutexObjectForTARVO";
constexpr char kFolderLockName[] = "TARVO.run";

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvo;
  const UnlhaBinding binding;
  runner::RunnerEnvironment environment;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == runner::kBackUpNowSwitch) {
      environment.back_up_now = true;
    } else {
      ui::Application app(ui::MakeDefaultBackend());
      app.SetTitle("TARVO");
      app.MessageBox(ui::MessageKind::kError, "Unknown argument \"" + argument +
                                                  "\".\nUsage: TARVO [" + runner::kBackUpNowSwitch +
                                                  "]");
      return runner::kExitError;
    }
  }

  const std::string& folder = environment.program_folder;
  platform::InstanceLock::Result instance =
      platform::InstanceLock::AcquireForFolder(folder, kFolderLockName);
  // The session-wide lock of the first versions as well, where it can be had; the folder's lock
  // alone decides whether this runner may go on when it cannot.
  platform::InstanceLock::Result session;
  if (instance.outcome == platform::InstanceLock::Outcome::kTaken) {
    session = platform::InstanceLock::Acquire(kInstanceName);
    if (session.outcome == platform::InstanceLock::Outcome::kHeldByAnother) {
      instance.outcome = platform::InstanceLock::Outcome::kHeldByAnother;
    }
  }
  if (instance.outcome == platform::InstanceLock::Outcome::kHeldByAnother) {
    // A runner already at work: this one shows nothing (log-on starts it unattended), but leaves
    // a line in the log and an exit code of its own.
    // Where no log can take the line, the exit code alone says what happened: a runner started
    // unattended has nobody to tell.
    static_cast<void>(runner::WriteRunLog(folder, environment.state_folder,
                                          runner::AnotherRunnerLogLine(platform::LocalDateTime())));
    return runner::kExitAnotherRunner;
  }

  ui::Application app(ui::MakeDefaultBackend());
  app.SetTitle("TARVO");
  app.SetToolWindow(true);
  if (instance.outcome != platform::InstanceLock::Outcome::kTaken) {
    // Without the lock no run can be sure to be the only one: none is made, and the user is
    // told, since a silent end would look like a backup that happened.
    app.MessageBox(ui::MessageKind::kError,
                   runner::InstanceLockFailureText(folder, instance.reason));
    return runner::kExitError;
  }
  runner::TMainF& form = app.CreateForm<runner::TMainF>(std::move(environment));
  app.Run();
  return form.ExitCode();
}
