// The Windows GUI extractor stub: asks for a destination folder, extracts the archive appended to
// this program into it and reports the outcome in a message box.
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include "archiver/sfx/TinyExtract_win32.h"

namespace {

constexpr int kShownLines = 20;

struct Report {
  char text[16384];
  int size = 0;
  int lines = 0;
  void Add(const char* s) {
    while (*s && size + 1 < static_cast<int>(sizeof text)) text[size++] = *s++;
    text[size] = 0;
  }
};

Report g_report;
wchar_t g_wide[16384];

void AddLine(void*, const char* line) {
  // A long archive would make the box taller than the screen.
  if (++g_report.lines <= kShownLines) {
    g_report.Add(line);
    g_report.Add("\n");
  } else if (g_report.lines == kShownLines + 1) {
    g_report.Add("...\n");
  }
}

int RunStub() {
  using namespace tarvo::lzh::sfx;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOW info{};
  info.lpszTitle = L"Choose the folder to extract the files into.";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  static wchar_t folder[MAX_PATH];
  const bool chosen = list && SHGetPathFromIDListW(list, folder);
  if (list) CoTaskMemFree(list);
  if (!chosen) {
    CoUninitialize();
    return 1;
  }
  TinySummary summary;
  const char* error = nullptr;
  const bool ok = TinyExtractSelf(folder, AddLine, nullptr, &summary, &error);
  char line[256];
  TinySummaryLine(summary, line, sizeof line);
  g_report.Add("\n");
  g_report.Add(line);
  if (!ok) {
    g_report.Add("\nError: ");
    g_report.Add(error);
  }
  MultiByteToWideChar(CP_UTF8, 0, g_report.text, -1, g_wide, 16384);
  MessageBoxW(nullptr, g_wide, L"Self-extracting archive",
              MB_OK | (ok ? MB_ICONINFORMATION : MB_ICONERROR));
  CoUninitialize();
  return ok ? 0 : 1;
}

}  // namespace

// The entry point itself: the stub is linked without the C runtime's start-up code, which would
// cost a third of its size for nothing it uses.
extern "C" void SfxEntry() {
  ExitProcess(static_cast<UINT>(RunStub()));
}
