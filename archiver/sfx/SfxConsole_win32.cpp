// The Windows console extractor stub: extracts the archive appended to this program into the
// current folder and prints what it did, one line a member. Exit code 0 when every member was
// extracted and checked, 1 otherwise.
#include <windows.h>

#include "archiver/sfx/TinyExtract_win32.h"

namespace {

void Print(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(lstrlenA(text)), &written,
            nullptr);
}

void PrintLine(void*, const char* line) {
  Print(line);
  Print("\r\n");
}

int RunStub() {
  using namespace tarvo::lzh::sfx;
  TinySummary summary;
  const char* error = nullptr;
  const bool ok = TinyExtractSelf(L".", PrintLine, nullptr, &summary, &error);
  char line[256];
  TinySummaryLine(summary, line, sizeof line);
  PrintLine(nullptr, line);
  if (!ok) {
    Print("Error: ");
    PrintLine(nullptr, error);
  }
  return ok ? 0 : 1;
}

}  // namespace

// The entry point itself: the stub is linked without the C runtime's start-up code, which would
// cost a third of its size for nothing it uses.
extern "C" void SfxEntry() {
  ExitProcess(static_cast<UINT>(RunStub()));
}
