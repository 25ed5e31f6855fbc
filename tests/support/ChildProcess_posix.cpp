/*
 * Starts a child with posix_spawn or posix_spawnp and reaps it with waitpid. When output is
 * captured, one pipe carries both standard output and error to a reader thread, which starts only
 * after the spawn succeeds. Wait, WaitFor and Kill share the Handle's done flag and code, so the
 * child is reaped once and later calls return the stored code. Wait also joins the reader, so
 * Output is complete only after it.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "tests/support/ChildProcess.h"

extern char** environ;

namespace tarvo::testing {
namespace {

// The test's environment with `changes` ("NAME=value") put in place of entries of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  // Changes come first, and an inherited entry is kept only when no change has its name. With
  // PATH=/x among the changes, the test's own PATH entry is dropped.
  std::vector<std::string> out = changes;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& change : changes) {
      // A name is everything before the first '='; a change without '=' is compared as a whole.
      replaced = replaced || change.substr(0, change.find('=')) == name;
    }
    if (!replaced) out.push_back(entry);
  }
  return out;
}

// The pointers point into `texts`, which must outlive the result unchanged; the final null ends
// the list, as exec expects.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Closes a pipe's ends on every path out of the constructor.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
};

// posix_spawn's helper objects, released on every path out of the constructor.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

struct ChildProcess::Handle {
  pid_t pid = -1;
  bool done = false;
  int code = -1;
  std::string output;
  std::thread reader;  // drains the output pipe while the child runs, so it never blocks on it
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options)
    : handle_(new Handle) {
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = ChildEnvironment(options.environment);
  std::vector<char*> argv = NullTerminated(argv_text);
  std::vector<char*> env = NullTerminated(env_text);

  SpawnActions spawn;
  Pipe pipe;
  bool set_up = true;
  if (options.capture_output) {
    int fds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the child; the dup2 actions give the child
    // copies at 1 and 2 that stay open.
    set_up = pipe2(fds, O_CLOEXEC) == 0;
    if (set_up) {
      pipe.read = fds[0];
      pipe.write = fds[1];
      set_up = posix_spawn_file_actions_adddup2(&spawn.actions, pipe.write, 1) == 0 &&
               posix_spawn_file_actions_adddup2(&spawn.actions, pipe.write, 2) == 0;
    }
  }
  if (set_up && !options.folder.empty()) {
    set_up = posix_spawn_file_actions_addchdir_np(&spawn.actions, options.folder.c_str()) == 0;
  }
  // A bare name is searched for in PATH, as a shell would.
  const bool search = program.find('/') == std::string::npos;
  const int started = !set_up  ? -1
                      : search ? posix_spawnp(&handle_->pid, program.c_str(), &spawn.actions,
                                              nullptr, argv.data(), env.data())
                               : posix_spawn(&handle_->pid, program.c_str(), &spawn.actions,
                                             nullptr, argv.data(), env.data());
  if (started != 0) {
    // A throwing constructor never reaches the destructor, so the handle is freed here; Pipe and
    // SpawnActions release themselves.
    delete handle_;
    throw std::runtime_error("cannot start " + program);
  }
  if (options.capture_output) {
    // Unless the parent's write end is closed, the reader would never see end of file after the
    // child exits.
    close(pipe.write);
    pipe.write = -1;
    const int from_child = pipe.read;
    pipe.read = -1;
    // The thread appends without a lock, so Output is read only after Wait has joined it.
    handle_->reader = std::thread([from_child, out = &handle_->output] {
      char buf[4096];
      ssize_t n;
      // A read of 0 is end of file, which comes once every write end is closed; EINTR retries,
      // other errors stop.
      while ((n = read(from_child, buf, sizeof buf)) != 0) {
        if (n > 0) {
          out->append(buf, static_cast<size_t>(n));
        } else if (errno != EINTR) {
          break;
        }
      }
      close(from_child);
    });
  }
}

ChildProcess::~ChildProcess() {
  Kill();
  delete handle_;
}

void ChildProcess::Kill() {
  if (handle_->done) return;
  // SIGKILL cannot be caught, so the stored code becomes 128 + 9 = 137.
  kill(handle_->pid, SIGKILL);
  Wait();
}

int ChildProcess::Wait() {
  if (!handle_->done) {
    int status = 0;
    while (waitpid(handle_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    handle_->done = true;
    // exit(3) gives 3; a child ended by SIGTERM (15) gives 143.
    handle_->code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (handle_->reader.joinable()) handle_->reader.join();
  return handle_->code;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!handle_->done) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, so this polls every 10 ms until the
    // child ends or the deadline passes.
    const pid_t ended = waitpid(handle_->pid, &status, WNOHANG);
    if (ended == handle_->pid) {
      handle_->done = true;
      handle_->code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (std::chrono::steady_clock::now() >= end) {
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  Wait();
  return true;
}

unsigned long ChildProcess::Id() const {
  return static_cast<unsigned long>(handle_->pid);
}

const std::string& ChildProcess::Output() const {
  return handle_->output;
}

std::string FindProgram(const std::string& name) {
  // A name containing a slash is only checked, not searched for, just as the constructor chooses
  // posix_spawn for it.
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    // An empty entry, as in "/a::/b" or a trailing ':', stands for the current folder.
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    // At the last entry, end equals size, so start passes size and the loop stops.
    start = end + 1;
  }
  return "";
}

}  // namespace tarvo::testing
