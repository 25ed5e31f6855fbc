#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

#include "tests/support/ChildProcess.h"

extern char** environ;

namespace tarvo::testing {

struct ChildProcess::Handle {
  pid_t pid = -1;
  bool done = false;
  int code = -1;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : handle_(new Handle) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&handle_->pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    delete handle_;
    throw std::runtime_error("cannot start " + program);
  }
}

ChildProcess::~ChildProcess() {
  Kill();
  delete handle_;
}

void ChildProcess::Kill() {
  if (handle_->done) return;
  kill(handle_->pid, SIGKILL);
  Wait();
}

int ChildProcess::Wait() {
  if (!handle_->done) {
    int status = 0;
    while (waitpid(handle_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    handle_->done = true;
    handle_->code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return handle_->code;
}

}  // namespace tarvo::testing
