// Keeps a file open the way another program does when the runner must wait for it: exclusively
// (Windows: no sharing; POSIX: an exclusive flock), until released or destroyed.
#pragma once

#include <string>

namespace tarvo::runner::testing {

class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path);
  ~HeldOpen() { Release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool held() const { return handle_ != nullptr; }
  void Release();

 private:
  void* handle_ = nullptr;
};

}  // namespace tarvo::runner::testing
