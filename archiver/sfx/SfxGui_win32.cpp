// The Windows GUI extractor stub: proposes the folder it lies in as the destination (another one
// can be chosen in the shell's folder dialog), extracts the archive appended to this program
// into it and reports the outcome in a message box.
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

wchar_t g_own_folder[MAX_PATH];

// The folder this program lies in: proposed in the dialog, as the files are meant to land beside
// the self-extracting archive.
bool FindOwnFolder() {
  const DWORD n = GetModuleFileNameW(nullptr, g_own_folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  for (DWORD i = n; i > 0; --i) {
    if (g_own_folder[i - 1] == L'\\') {
      // A drive's root keeps its separator.
      g_own_folder[(i >= 2 && g_own_folder[i - 2] == L':') ? i : i - 1] = 0;
      return true;
    }
  }
  return false;
}

int CALLBACK SelectOwnFolder(HWND dialog, UINT message, LPARAM, LPARAM) {
  if (message == BFFM_INITIALIZED && g_own_folder[0]) {
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(g_own_folder));
  }
  return 0;
}

constexpr wchar_t kCaption[] = L"Self-extracting archive";
HHOOK g_hook;

// A message box is as wide as its text, so a short report cut the caption ("Self-ex...archive").
// When the box is activated it is widened, about its centre, to hold the caption whole beside the
// window's icon and buttons; its button moves to the middle again.
LRESULT CALLBACK WidenToCaption(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wparam);
    UnhookWindowsHookEx(g_hook);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    RECT frame;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
        GetWindowRect(box, &frame)) {
      const HDC dc = GetDC(box);
      const HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
      const HGDIOBJ old = SelectObject(dc, font);
      SIZE text{};
      GetTextExtentPoint32W(dc, kCaption, lstrlenW(kCaption), &text);
      SelectObject(dc, old);
      DeleteObject(font);
      ReleaseDC(box, dc);
      const int needed = text.cx + 4 * metrics.iCaptionWidth + 2 * GetSystemMetrics(SM_CXFRAME) +
                         GetSystemMetrics(SM_CXSMICON) + 16;
      const int width = frame.right - frame.left;
      if (width < needed) {
        const int grow = needed - width;
        SetWindowPos(box, nullptr, frame.left - grow / 2, frame.top, needed,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        const HWND button = GetDlgItem(box, IDOK);
        RECT place;
        if (button && GetWindowRect(button, &place)) {
          MapWindowPoints(HWND_DESKTOP, box, reinterpret_cast<POINT*>(&place), 2);
          SetWindowPos(button, nullptr, place.left + grow / 2, place.top, 0, 0,
                       SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
        }
      }
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

int RunStub() {
  using namespace tarvo::lzh::sfx;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  static wchar_t folder[MAX_PATH];
  bool chosen = false;
  const bool own = FindOwnFolder();
  if (own) {
    // The folder the archive lies in is proposed first, in words: the folder dialog's own
    // proposal is not shown alike everywhere (wine selects only the drive).
    static wchar_t question[MAX_PATH + 256];
    lstrcpyW(question, L"Extract the files into the folder of this archive?\n\n");
    lstrcatW(question, g_own_folder);
    lstrcatW(question, L"\n\nYes: extract them there.\nNo: choose another folder.");
    g_hook = SetWindowsHookExW(WH_CBT, WidenToCaption, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(nullptr, question, kCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) {
      CoUninitialize();
      return 1;
    }
    if (answer == IDYES) {
      lstrcpynW(folder, g_own_folder, MAX_PATH);
      chosen = true;
    }
  }
  if (!chosen) {
    BROWSEINFOW info{};
    info.lpszTitle = L"Choose the folder to extract the files into.";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (own) info.lpfn = SelectOwnFolder;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    chosen = list && SHGetPathFromIDListW(list, folder);
    if (list) CoTaskMemFree(list);
  }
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
  g_hook = SetWindowsHookExW(WH_CBT, WidenToCaption, nullptr, GetCurrentThreadId());
  MessageBoxW(nullptr, g_wide, kCaption, MB_OK | (ok ? MB_ICONINFORMATION : MB_ICONERROR));
  CoUninitialize();
  return ok ? 0 : 1;
}

}  // namespace

// The entry point itself: the stub is linked without the C runtime's start-up code, which would
// cost a third of its size for nothing it uses.
extern "C" void SfxEntry() {
  ExitProcess(static_cast<UINT>(RunStub()));
}
