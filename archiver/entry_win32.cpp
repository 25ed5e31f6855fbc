// The exported entry of UNLHA32.DLL. The command line arrives in the system's ANSI code page and
// is turned into UTF-8 before the dialect sees it.
#include <windows.h>

#include <string>

#include "archiver/Unlha.h"

namespace {

// ANSI code page -> UTF-16 -> UTF-8; empty on a conversion failure (a bad line is then rejected).
std::string AnsiToUtf8(const char* ansi) {
  const int wide_len = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  if (wide_len <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide.data(), wide_len);
  const int len = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (len <= 0) return std::string();
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), len, nullptr, nullptr);
  out.resize(static_cast<size_t>(len) - 1);  // the terminating NUL
  return out;
}

}  // namespace

extern "C" __declspec(dllexport) int WINAPI
    Unlha(HWND window, LPCSTR command_line, LPSTR output, DWORD output_size) {
  (void)window;  // no window of our own is ever shown
  return tarvo::lzh::UnlhaEntry(command_line, AnsiToUtf8, output, output_size);
}
