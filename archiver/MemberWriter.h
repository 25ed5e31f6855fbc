// Writes the members of one add into the archive's output: each file's header and its data,
// packed with -lh5-, or stored as -lh0- when packing does not make it smaller, and the header
// patched with the sizes and CRC once the data is written. Keeps where each header lies, for the
// check that reads the members back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace tarvo::lzh {

struct AddOptions;
class BufferedOutput;

// A file an add stores, as checked before anything is written.
struct NewMember {
  std::string path;
  std::string name;  // stored name: the path's name part
  platform::FileFacts facts;
  bool written = false;
};

class MemberWriter {
 public:
  MemberWriter(BufferedOutput& out, const AddOptions& options) : out_(out), options_(options) {}

  uint64_t position() const;
  // Where the headers of the members this writer packed lie, in file order.
  const std::vector<uint64_t>& added_at() const { return added_at_; }

  // Writes raw bytes (the end byte).
  [[nodiscard]] bool Put(const void* data, size_t n);
  // Writes the member of `m`'s file. False with a reason in `*error`.
  [[nodiscard]] bool AddFile(const NewMember& m, std::string* error);

 private:
  BufferedOutput& out_;
  const AddOptions& options_;
  std::vector<uint64_t> added_at_;
};

}  // namespace tarvo::lzh
