/*
 * Gives a FIFO and two endless devices as paths that are no regular file, and makes links with
 * symlink.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "runner/testing/OddFiles.h"

namespace tarvo::runner::testing {

std::vector<std::string> NonRegularFiles(const std::string& folder) {
  const std::string fifo = folder + "/fifo";
  std::vector<std::string> paths;
  // When mkfifo fails, for example because the FIFO already exists, only the two devices are
  // returned.
  if (mkfifo(fifo.c_str(), 0600) == 0) paths.push_back(fifo);
  paths.push_back("/dev/zero");
  paths.push_back("/dev/urandom");
  return paths;
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

}  // namespace tarvo::runner::testing
