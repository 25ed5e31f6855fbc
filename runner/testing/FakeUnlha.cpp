/*
 * Carries out the test archiver's commands. Setup and TestSetup fill file-scope state that every
 * later Run call reads, so they must come before the commands they are meant to shape. Run logs
 * each line and checks the fail-on-demand text first. It then picks a command by its leading
 * letter and its count of quoted paths, and answers through Answer. An archive is kept as one
 * "name=content" line per member, which the test command reads back.
 */
#include "runner/testing/FakeUnlha.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "archiver/UnlhaEntry.h"
#include "platform/Platform.h"

namespace tarvo::runner::testing {
namespace {

std::string g_log_path;
std::string g_fail_when;
std::string g_sfx_folder;
bool g_refuse_test = false;
// Wrapped in '|' so a name only matches whole: "x.txt|y.txt" becomes "|x.txt|y.txt|", where "|x|"
// is not found.
std::string g_damaged;  // '|' + names + '|'

// Copies at most output_size - 1 bytes and always ends with a terminator; for example, "ok done"
// into 4 bytes gives "ok " and NUL.
void Answer(const std::string& text, char* output, uint32_t output_size) {
  if (output == nullptr || output_size == 0) return;
  const size_t n = std::min<size_t>(text.size(), output_size - 1);
  std::memcpy(output, text.data(), n);
  output[n] = '\0';
}

// Takes the text between each pair of double quotes, in order, skipping unquoted words and
// dropping an unpaired last quote: a "b.lzh" "n.txt" gives {"b.lzh", "n.txt"}.
std::vector<std::string> QuotedArguments(const std::string& line) {
  std::vector<std::string> arguments;
  size_t at = 0;
  while ((at = line.find('"', at)) != std::string::npos) {
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) break;
    arguments.push_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return arguments;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Creates the file when absent; the result is the stream state after writing, so false when it
// cannot be opened or written.
bool Append(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// Null counts as empty, which turns off logging, failing on demand and the chosen folder; test
// answers are reset too.
void Setup(const char* log_path, const char* fail_when, const char* sfx_folder) {
  g_log_path = log_path != nullptr ? log_path : "";
  g_fail_when = fail_when != nullptr ? fail_when : "";
  g_sfx_folder = sfx_folder != nullptr ? sfx_folder : "";
  g_refuse_test = false;
  g_damaged.clear();
}

void TestSetup(int refuse, const char* damaged) {
  g_refuse_test = refuse != 0;
  g_damaged = "|" + std::string(damaged != nullptr ? damaged : "") + "|";
}

int32_t Run(const char* line_text, char* output, uint32_t output_size) {
  const std::string line = line_text != nullptr ? line_text : "";
  if (!g_log_path.empty()) Append(g_log_path, line + "\n");
  // Cleared first, so a command that never calls Answer leaves an empty answer.
  if (output != nullptr && output_size > 0) output[0] = '\0';
  // Checked before any parsing, so it catches every kind of line, known or not, once it is logged.
  if (!g_fail_when.empty() && line.find(g_fail_when) != std::string::npos) {
    Answer("fake failure: " + line, output, output_size);
    return unlha::kRefused;
  }

  const std::vector<std::string> arguments = QuotedArguments(line);
  // A prefix test. For example, "a" "b.lzh" "dir/n.txt", where n.txt holds "hi", appends
  // "n.txt=hi" and a line break to b.lzh.
  if (line.rfind("a ", 0) == 0 && arguments.size() == 2) {
    if (!platform::FileExists(arguments[1])) return unlha::kFailed;
    return Append(arguments[0],
                  platform::FileNamePart(arguments[1]) + "=" + Slurp(arguments[1]) + "\n")
               ? unlha::kOk
               : unlha::kFailed;
  }
  if (line.rfind("s ", 0) == 0 && arguments.size() == 1) {
    if (!platform::FileExists(arguments[0])) return unlha::kFailed;
    std::string stem = platform::FileNamePart(arguments[0]);
    // Cuts at the last dot, so "back.lzh" gives "back"; a name without a dot is kept whole.
    stem = stem.substr(0, stem.rfind('.'));
    const std::string folder =
        g_sfx_folder.empty() ? platform::FolderPart(arguments[0]) : g_sfx_folder;
    const std::string sfx = platform::JoinPath(folder, stem + ".EXE");
    // Whatever stays there makes the append below fail, which the result reports.
    static_cast<void>(platform::DeleteFile(sfx));
    return Append(sfx, "SFX:" + Slurp(arguments[0])) ? unlha::kOk : unlha::kFailed;
  }
  if (line.rfind("t ", 0) == 0 && arguments.size() == 1) {
    if (g_refuse_test) {
      Answer("bad command: unknown command", output, output_size);
      return unlha::kRefused;
    }
    if (!platform::FileExists(arguments[0])) {
      Answer("cannot read the archive: no such file", output, output_size);
      return unlha::kFailed;
    }
    std::istringstream members(Slurp(arguments[0]));
    std::string member, lines;
    int count = 0, damaged = 0;
    while (std::getline(members, member)) {
      // The member name is the text before the first '='.
      const std::string name = member.substr(0, member.find('='));
      ++count;
      if (g_damaged.find("|" + name + "|") != std::string::npos) {
        ++damaged;
        lines += "\ndamaged: " + name;
      }
    }
    if (damaged == 0) {
      Answer("ok", output, output_size);
      return unlha::kOk;
    }
    // For example, 3 members with "b" damaged give "1 of 3 members damaged\ndamaged: b" and
    // kFailed.
    Answer(std::to_string(damaged) + " of " + std::to_string(count) + " members damaged" + lines,
           output, output_size);
    return unlha::kFailed;
  }
  // Any other line: refused, as the real library refuses a line it does not know.
  return unlha::kRefused;
}

}  // namespace tarvo::runner::testing
