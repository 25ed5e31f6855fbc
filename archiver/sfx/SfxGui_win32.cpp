// The Windows GUI extractor stub: asks for a destination folder, extracts the archive appended to
// this program into it and reports the outcome in a message box.
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "archiver/sfx/SfxStub.h"

namespace {

std::wstring Wide(const std::string& utf8) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The folder the user picks; empty when the dialog is cancelled.
std::string ChooseFolder() {
  BROWSEINFOW info{};
  info.lpszTitle = L"Choose the folder to extract the files into.";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  if (!list) return {};
  wchar_t path[MAX_PATH] = {};
  const bool ok = SHGetPathFromIDListW(list, path) != FALSE;
  CoTaskMemFree(list);
  return ok ? Utf8(path) : std::string();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace tarvo::lzh;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::string folder = ChooseFolder();
  if (folder.empty()) {
    CoUninitialize();
    return 1;
  }
  std::string lines;
  int shown = 0;
  ExtractSummary summary;
  std::string error;
  const bool ok = sfx::ExtractSelf(
      sfx::SelfPath(), folder,
      [&](const std::string& line) {
        // A long archive would make the box taller than the screen.
        if (++shown <= 20) lines += line + "\n";
      },
      &summary, &error);
  if (shown > 20) lines += "...\n";
  std::string text = lines + "\n" + sfx::SummaryLine(summary);
  if (!ok) text += "\nError: " + error;
  MessageBoxW(nullptr, Wide(text).c_str(), L"Self-extracting archive",
              MB_OK | (ok ? MB_ICONINFORMATION : MB_ICONERROR));
  CoUninitialize();
  return ok ? 0 : 1;
}
