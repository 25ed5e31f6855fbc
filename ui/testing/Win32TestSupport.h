// Helpers of the tests that drive the Win32 backend (Windows builds only; CMake adds those tests
// there): acting from inside whatever message loop this thread runs (a message box's, a common
// dialog's, a modal form's), finding the message box that shows and reading it.
#pragma once

#include <windows.h>

#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"

namespace tarvo::ui::testing {

// The message box or common dialog this thread shows (dialog class "#32770"), or nullptr.
inline HWND FindMessageBox() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) -> BOOL {
        wchar_t cls[16] = {};
        GetClassNameW(hwnd, cls, 16);
        if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
          *reinterpret_cast<HWND*>(out) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What a message box shows: its caption, its text and its icon (nullptr: none).
struct NativeMessageBox {
  std::string caption, text;
  HICON icon = nullptr;
};

inline NativeMessageBox ReadMessageBox(HWND box) {
  NativeMessageBox seen;
  wchar_t buffer[512] = {};
  GetWindowTextW(box, buffer, 512);
  seen.caption = platform::win32::Narrow(buffer);
  buffer[0] = L'\0';
  GetDlgItemTextW(box, 0xFFFF, buffer, 512);  // the box's text
  seen.text = platform::win32::Narrow(buffer);
  seen.icon = reinterpret_cast<HICON>(SendDlgItemMessageW(box, 1088, STM_GETICON, 0, 0));
  return seen;
}

// Calls `poll` every `interval_ms` from a thread timer, which every message loop of this thread
// runs (the loops of MessageBoxW and of the common dialogs included), until `poll` returns true
// or the object goes. A call that runs a loop of its own is not entered again meanwhile.
class ThreadTimer {
 public:
  ThreadTimer(int interval_ms, std::function<bool()> poll) : poll_(std::move(poll)) {
    id_ = SetTimer(nullptr, 0, static_cast<UINT>(interval_ms), &ThreadTimer::Tick);
    Registry()[id_] = this;
  }
  ~ThreadTimer() { Stop(); }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  bool done() const { return id_ == 0; }

 private:
  static std::map<UINT_PTR, ThreadTimer*>& Registry() {
    static std::map<UINT_PTR, ThreadTimer*> timers;
    return timers;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = Registry().find(id);
    if (it == Registry().end() || it->second->busy_) return;
    ThreadTimer* timer = it->second;
    timer->busy_ = true;
    const bool finished = timer->poll_();
    timer->busy_ = false;
    if (finished) timer->Stop();
  }
  void Stop() {
    if (id_ == 0) return;
    KillTimer(nullptr, id_);
    Registry().erase(id_);
    id_ = 0;
  }

  std::function<bool()> poll_;
  UINT_PTR id_ = 0;
  bool busy_ = false;
};

// Answers every message box with OK as soon as it shows, after noting what it showed, for as
// long as the object lives.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer()
      : timer_(50, [this] {
          if (HWND box = FindMessageBox()) {
            seen_.push_back(ReadMessageBox(box));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
          }
          return false;
        }) {}
  const std::vector<NativeMessageBox>& seen() const { return seen_; }

 private:
  std::vector<NativeMessageBox> seen_;
  ThreadTimer timer_;
};

}  // namespace tarvo::ui::testing
