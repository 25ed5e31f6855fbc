// Dates, system folders, the Startup registration and help on POSIX.
//
// The Startup registration is an XDG autostart entry: desktops that follow the XDG autostart
// rules start every *.desktop entry of $XDG_CONFIG_HOME/autostart at log-on, as Windows starts
// every shortcut of the Startup folder.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

extern char** environ;

namespace tarvo::platform {

const std::size_t kMaxLinkPartLength = 4095;

namespace {

std::string HomeFolder() {
  const char* home = getenv("HOME");
  return home != nullptr && home[0] == '/' ? home : "";
}

// The escapes of a string value of a desktop entry.
std::string EscapeDesktopString(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  // A leading blank would be taken for the blank after '='.
  if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
  return out;
}

// One argument of the Exec key: always quoted, so no character of the path can split it or be
// taken for a field code; then the string escapes apply on top of the quoting.
std::string QuoteExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeDesktopString(quoted);
}

// A string value of a desktop entry with its escapes undone (\s, \n, \t, \r, \\).
std::string UnescapeDesktopString(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The first argument of an Exec value (string escapes already undone): up to the first blank,
// or a quoted one with its backslash escapes undone; "%%" stands for '%'. Empty when the value
// holds none or its quote is never closed.
std::string FirstExecArgument(std::string_view exec) {
  size_t at = exec.find_first_not_of(' ');
  if (at == std::string_view::npos) return "";
  std::string out;
  if (exec[at] == '"') {
    for (++at; at < exec.size(); ++at) {
      char c = exec[at];
      if (c == '"') return out;
      if (c == '\\' && at + 1 < exec.size()) c = exec[++at];
      if (c == '%' && at + 1 < exec.size() && exec[at + 1] == '%') ++at;
      out += c;
    }
    return "";
  }
  for (; at < exec.size() && exec[at] != ' '; ++at) {
    if (exec[at] == '%' && at + 1 < exec.size() && exec[at + 1] == '%') ++at;
    out += exec[at];
  }
  return out;
}

bool AcceptableLinkPart(std::string_view part) {
  return part.size() <= kMaxLinkPartLength &&
         part.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The full path of a program found on $PATH, or "".
std::string FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const std::string candidate = JoinPath(folder, program);
      if (access(candidate.c_str(), X_OK) == 0 && FileExists(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

// Starts `program` with `argument`, without a shell and without waiting for it. The program runs
// as a grandchild, so no zombie is left behind for a caller that never waits.
bool SpawnDetached(const std::string& program, const std::string& argument) {
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(argument.c_str()), nullptr};
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (fork() == 0) {
      execve(program.c_str(), argv.data(), environ);
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  pid_t done;
  do {
    done = waitpid(child, &status, 0);
  } while (done < 0 && errno == EINTR);
  // ECHILD: the caller ignores SIGCHLD and the child was reaped for us.
  return done < 0 ? errno == ECHILD : WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Date LocalDate() {
  return LocalDateTime().date;
}

DateTime LocalDateTime() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return DateTime{Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour,
                  local.tm_min, local.tm_sec};
}

std::string WindowsDirectory() {
  return "/etc";
}

std::string SystemDirectory() {
  std::string folder = ProgramFolder();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::vector<std::string> DefaultBackupFiles() {
  std::vector<std::string> files = {"/etc/fstab", "/etc/hosts", "/etc/passwd", "/etc/group"};
  const std::string home = HomeFolder();
  if (!home.empty()) {
    files.push_back(JoinPath(home, ".profile"));
    files.push_back(JoinPath(home, ".bashrc"));
  }
  return files;
}

std::string UserStateFolder() {
  const char* state = getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return JoinPath(state, "tarvo");
  const std::string home = HomeFolder();
  return home.empty() ? "" : JoinPath(home, ".local/state/tarvo");
}

std::string StartupFolderPath() {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return JoinPath(config, "autostart");
  const std::string home = HomeFolder();
  return home.empty() ? "" : JoinPath(home, ".config/autostart");
}

std::string StartupLinkName() {
  return "TARVO.desktop";
}

bool MakeShellLink(const std::string& target, const std::string& link_path,
                   const std::string& description, const std::string& working_dir) {
  for (const std::string* part : {&target, &link_path, &description, &working_dir}) {
    if (!AcceptableLinkPart(*part)) return false;
  }
  if (target.empty() || FileNamePart(link_path).empty()) return false;
  std::string name = FileNamePart(link_path);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + EscapeDesktopString(name) + "\n";
  entry += "Comment=" + EscapeDesktopString(description) + "\n";
  entry += "Exec=" + QuoteExecArgument(target) + "\n";
  if (!working_dir.empty()) entry += "Path=" + EscapeDesktopString(working_dir) + "\n";
  entry += "Terminal=false\n";
  if (!CreateFolders(FolderPart(link_path))) return false;
  return WriteFileAtomically(link_path, entry).ok();
}

std::optional<std::string> ReadShellLinkTarget(const std::string& link_path) {
  const std::optional<std::string> text = ReadWholeFile(link_path);
  if (!text) return std::nullopt;
  // The Exec key of the [Desktop Entry] group; other groups (actions) have their own.
  bool in_entry = false;
  size_t at = 0;
  while (at < text->size()) {
    size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    std::string_view line(text->data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '[') {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry || line.substr(0, 4) != "Exec") continue;
    line.remove_prefix(4);
    const size_t value = line.find_first_not_of(' ');
    if (value == std::string_view::npos || line[value] != '=') continue;
    line.remove_prefix(value + 1);
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ')));
    std::string program = FirstExecArgument(UnescapeDesktopString(line));
    if (program.empty()) return std::nullopt;
    return program;
  }
  return std::nullopt;
}

bool ShowHelpContents(const std::string& help_file, void* /*owner*/) {
  std::string stem = FileNamePart(help_file);
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  const std::string document = FolderPart(help_file) + stem + ".html";
  if (stem.empty() || !FileExists(document)) return false;
  const std::string opener = FindOnPath("xdg-open");
  return !opener.empty() && SpawnDetached(opener, document);
}

void QuitHelp(const std::string& /*help_file*/, void* /*owner*/) {}

}  // namespace tarvo::platform
