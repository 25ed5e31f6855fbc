// The console extractor stub: extracts the archive appended to this program into the current
// folder and prints what it did, one line a member. An existing file is replaced only when the
// user says so: asked on the terminal, or for all of them with --overwrite; without a terminal to
// ask on it is kept. Exit code 0 when every member was extracted and checked, 1 otherwise, 2 for
// a command line it does not know.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "archiver/sfx/SfxStub.h"
#include "platform/Paths.h"

namespace {

constexpr char kUsage[] =
    "Usage: %s [--overwrite]\n"
    "Extracts the files of this self-extracting archive into the current folder, with their\n"
    "folders, and checks each one.\n"
    "\n"
    "  -y, --overwrite  replace existing files without asking\n"
    "  -h, --help       show this text\n"
    "\n"
    "Without --overwrite an existing file is replaced only when you answer yes; when there is\n"
    "no terminal to ask on, it is kept. Exit code 0 when every file was extracted and checked.\n";

// How existing files are treated: asked one by one on the terminal, replaced, or kept.
enum class Replace { kAsk, kAll, kNone };

// Asks on the terminal whether to replace `shown`. "a" replaces this and every later file;
// end of input keeps this and every later one.
bool AskToReplace(const std::string& shown, Replace* mode) {
  if (*mode == Replace::kAll) return true;
  if (*mode == Replace::kNone) return false;
  for (;;) {
    std::printf("%s exists. Replace it? [y]es, [n]o, [a]ll: ", shown.c_str());
    std::fflush(stdout);
    char answer[64];
    if (!std::fgets(answer, sizeof answer, stdin)) {
      std::printf("\n");
      *mode = Replace::kNone;
      return false;
    }
    switch (answer[0]) {
      case 'y':
      case 'Y':
        return true;
      case 'n':
      case 'N':
        return false;
      case 'a':
      case 'A':
        *mode = Replace::kAll;
        return true;
      default:
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvo::lzh;
  const char* self = argc > 0 ? argv[0] : "extract";
  Replace mode = isatty(STDIN_FILENO) ? Replace::kAsk : Replace::kNone;
  const bool asking = mode == Replace::kAsk;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::printf(kUsage, self);
      return 0;
    }
    if (arg == "-y" || arg == "--overwrite") {
      mode = Replace::kAll;
    } else {
      std::fprintf(stderr, "Unknown argument: %s\n", argv[i]);
      std::fprintf(stderr, kUsage, self);
      return 2;
    }
  }
  ExtractOptions options;
  bool kept_without_asking = false;
  options.replace_existing = [&](const std::string& shown) {
    if (mode == Replace::kNone && !asking) kept_without_asking = true;
    return AskToReplace(shown, &mode);
  };
  std::string error;
  ExtractSummary summary;
  const bool ok = sfx::ExtractSelf(
      tarvo::platform::ModulePath(), ".", options,
      [](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
      },
      &summary, &error);
  std::fputs(sfx::SummaryLine(summary).c_str(), stdout);
  std::fputc('\n', stdout);
  if (kept_without_asking) {
    std::fputs(
        "Existing files were kept: there is no terminal to ask on. Run with --overwrite to "
        "replace them.\n",
        stdout);
  }
  // Files kept by choice are no error to report; anything else is.
  const bool only_skipped = summary.skipped > 0 && summary.failed + summary.refused == 0;
  if (!ok && !only_skipped) {
    std::fputs(("Error: " + error + "\n").c_str(), stderr);
  }
  return ok ? 0 : 1;
}
