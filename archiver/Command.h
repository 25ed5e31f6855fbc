// The command dialect of `Unlha`: one line, a command letter, options, then quoted paths.
//
//   a [-+] [-n] [-a0|-a1] [-h0|-h1|-h2] "ARCHIVE" "FILE" ["FILE" ...]
//   s [-+] [-n] [-gw2] [-x1] [-y1] "ARCHIVE"
//   t [-+] [-n] "ARCHIVE"
//
// Tokens are separated by blanks or tabs; blanks before and after the line are allowed. Paths are
// always enclosed in double quotes (a path cannot hold one). Every option and its meaning is in
// archiver/README.md. Anything else is rejected with a reason, before any file is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::lzh {

struct UnlhaCommand {
  enum class Kind { kAdd, kMakeSfx, kTest };
  Kind kind = Kind::kAdd;
  std::string archive;             // as given, UTF-8
  std::vector<std::string> files;  // kAdd: one or more
  int header_level = 2;            // kAdd: -h0, -h1, -h2
  bool keep_attributes = false;    // kAdd: -a1
  bool gui_sfx = false;            // kMakeSfx: -gw2
};

// Parses one command line (UTF-8). nullopt with a short reason in `*error` when it is not a
// command of the dialect.
std::optional<UnlhaCommand> ParseUnlhaCommand(std::string_view line, std::string* error);

}  // namespace tarvo::lzh
