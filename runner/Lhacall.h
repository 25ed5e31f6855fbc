// Lhacall: the runner's one contact with the archiver library (UNLHA32). The program binds it
// when it starts, hands it command lines through CallUnlha during an archive backup, and frees
// it when it ends. A missing library is not an error here: the archive backup asks UnlhaBound()
// and falls back to plain copies.
//
// Everything runs on the user-interface thread; the module state lives for the whole process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archiver/UnlhaEntry.h"
#include "platform/Platform.h"

namespace tarvo::ui {
class Application;
}

namespace tarvo::runner {

// Shown, in an error message box, for every command the library reports as failed.
inline constexpr char kUnlhaFailureText[] = "圧縮に失敗しました";

// The loaded library, or null when it could not be loaded.
extern std::unique_ptr<platform::DynamicLibrary> UnlhaModule;
// The entry `Unlha` of UnlhaModule, or null when the library or the entry is missing.
extern unlha::Entry UnlhaProc;
// The wide entry `UnlhaW` of UnlhaModule, or null when the library has none (only our own library
// on Windows has it): the same command line in UTF-16, so paths with characters outside the ANSI
// code page can be archived.
extern unlha::WideEntry UnlhaWideProc;
// The optional entry `UnlhaRun` of UnlhaModule, or null when the library has none (a library of
// another maker): it tells our library that a run of adds into one archive begins and ends, so
// that replacing adds append and the archive is rewritten once, at the end.
extern unlha::RunEntry UnlhaRunProc;

// Run once when the program starts: loads `file_name` (the program passes platform::ArchiverLibraryName(); tests
// pass a library of their own) from the program folder or the system's library folders, never
// from the current directory, and looks up the entry. Replaces an earlier binding. True when
// the entry was found.
bool BindUnlha(const std::string& file_name);
// Frees the library, if loaded; run once when the program ends.
void FreeUnlha();
// Whether commands can be passed: the library is loaded and has the entry.
bool UnlhaBound();

// The command line for `parts`: each part followed by one blank, in the system's code page,
// cut to 576 bytes (unlha::kBufferSize with its NUL). Parts are passed as given (quoting is the
// caller's business).
std::string ComposeUnlhaLine(const std::vector<std::string>& parts);

// The command line for `parts` in UTF-16 for the wide entry: each part followed by one blank,
// cut to 576 UTF-16 units. Empty when the parts are not valid UTF-8.
std::u16string ComposeUnlhaWideLine(const std::vector<std::string>& parts);

// What the library answered to one command: its result (unlha::kOk, ...) and its output (UTF-8),
// which says why a command failed.
struct UnlhaAnswer {
  int32_t result = unlha::kInternalError;
  std::string output;
  bool ok() const { return result == unlha::kOk; }
};

// Hands one command to the library and waits for it, passing the application's window
// (Application::NativeOwner): through the wide entry when the library has one, else through
// `Unlha` in the system's code page. A line that the code page cannot hold (a path with a
// character outside it) is not passed at all: it would reach the library with '?' in place of
// the character and name another file, or none; the answer then says so. Shows nothing.
UnlhaAnswer AskUnlha(ui::Application& app, const std::vector<std::string>& parts);

// AskUnlha, and when the library reports a failure (or is not bound, or the line could not be
// passed), shows kUnlhaFailureText in an error message box and returns when the user has closed
// it. True when the command succeeded; `output`, when given, receives the library's output.
bool CallUnlha(ui::Application& app, const std::vector<std::string>& parts,
               std::string* output = nullptr);

// Tells the library that the adds into `archive` (the path as the add lines give it, unquoted)
// begin (`begin` true) or have ended, when it offers UnlhaRun; nothing otherwise, and the adds
// work as they do without. True unless the library reported a failure: at the end, that the
// archive could not be rewritten, which leaves it readable with every member added (the newest
// of a name last) and is mended by the next run.
bool MarkUnlhaRun(const std::string& archive, bool begin);

// The failure message box of CallUnlha, for a command that could not even be passed.
void ShowUnlhaFailure(ui::Application& app);

}  // namespace tarvo::runner
