// window_text.exe CAPTION: prints the texts of the message boxes (dialog class "#32770") that
// show with that caption, one control's text a line, in UTF-8. The end-to-end tests read what
// a message box says through it, since the X side of wine shows only the caption.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct Search {
  std::wstring caption;
  int found = 0;
};

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  const std::wstring text = TextOf(child);
  if (!text.empty()) std::printf("%s\n", Utf8(text).c_str());
  return TRUE;
}

BOOL CALLBACK VisitTop(HWND hwnd, LPARAM param) {
  auto& search = *reinterpret_cast<Search*>(param);
  wchar_t kind[16] = {};
  GetClassNameW(hwnd, kind, 16);
  if (IsWindowVisible(hwnd) && std::wstring(kind) == L"#32770" && TextOf(hwnd) == search.caption) {
    ++search.found;
    EnumChildWindows(hwnd, PrintChild, 0);
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_text CAPTION\n");
    return 2;
  }
  Search search{argv[1]};
  EnumWindows(VisitTop, reinterpret_cast<LPARAM>(&search));
  return search.found > 0 ? 0 : 1;
}
