/*
 * Runs a program in a forked child whose stdout and stderr share one pipe, reads that pipe to its
 * end, then waits for the exit status.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "archiver/tests/RunProgram.h"

namespace tarvo::lzh::testing {

int RunProgramIn(const std::string& program, const std::string& folder, std::string* output) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must close its write end, or read never sees the end of the pipe.
  close(fds[1]);
  output->clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tarvo::lzh::testing
