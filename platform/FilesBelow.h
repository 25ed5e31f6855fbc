// The part of creating files below a folder (Files.h) that is the same on every system: the parts
// of a relative path, and NewFile's buffer, which gathers small writes and writes them out in
// large pieces while larger ones go straight out (each system's file says how bytes are written
// out and whether it is still open). Internal to the platform core.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace tarvo::platform {

// The parts of `relative` between '/' separators, empty ones dropped.
std::vector<std::string> RelativeParts(const std::string& relative);

class BufferedNewFile : public NewFile {
 public:
  bool Write(const void* data, size_t n) final;

 protected:
  // Writes out what is buffered; false once any write has failed.
  [[nodiscard]] bool Flush();
  virtual bool IsOpen() const = 0;
  // Writes all of `data`, or returns false.
  [[nodiscard]] virtual bool WriteOut(const char* data, size_t n) = 0;

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  std::vector<char> buffer_;
  bool failed_ = false;
};

}  // namespace tarvo::platform
