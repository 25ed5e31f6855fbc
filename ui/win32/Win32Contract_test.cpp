// The backend contract on the Win32 backend under wine: users' actions sent as the window
// messages Windows sends, message boxes and dialogs read and answered from a thread timer,
// which their own message loops run.
#include <windows.h>
// After <windows.h>:
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>

// <windows.h> names MessageBox as a macro; the framework's Application::MessageBox is meant.
#undef MessageBox
#include "platform/win32/WideText.h"
#include "ui/testing/BackendContract.h"
#include "ui/testing/Win32TestSupport.h"
#include "ui/win32/Win32Backend.h"

namespace tarvo::ui::testing {
namespace {

// Every message the driver sends is addressed through the backend's native handle for the control.
HWND H(const Control& control) {
  return Win32Backend::NativeWindow(control);
}

// What the shell posts when files are dropped on a window.
HGLOBAL MakeDrop(const std::vector<std::string>& paths) {
  // Builds the block as the shell lays it out: a DROPFILES header, then each path as wide text
  // with its own terminator, then one more terminator. For example, "a.txt" and "bc" need 1 + 6 +
  // 3 = 10 wide characters.
  std::vector<std::wstring> wide;
  size_t chars = 1;
  for (const std::string& path : paths) {
    wide.push_back(platform::win32::Widen(path));
    chars += wide.back().size() + 1;
  }
  // GHND gives moveable, zeroed memory. The handle travels as the WPARAM, and the receiving peer's
  // DragFinish releases it.
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  // pFiles is the list's offset from the start of the header, so the list begins right after it,
  // where drop + 1 points.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* out = reinterpret_cast<wchar_t*>(drop + 1);
  for (const std::wstring& path : wide) {
    wmemcpy(out, path.c_str(), path.size() + 1);
    out += path.size() + 1;
  }
  *out = L'\0';
  GlobalUnlock(memory);
  return memory;
}

// Drives the shared contract suite by sending the messages Windows itself would send, instead of
// calling the framework directly.
class Win32Driver : public BackendDriver {
 public:
  // A non-empty result is the reason for skipping the suite; an empty one lets it run.
  std::string Unavailable() const override {
    const char* display = std::getenv("DISPLAY");
    return display == nullptr || *display == '\0' ? "no display for wine's windows" : "";
  }
  std::unique_ptr<Backend> MakeBackend() override {
    std::unique_ptr<Backend> backend = MakeWin32Backend();
    // Kept without ownership so that DropFiles can pump messages; the test owns the backend.
    backend_ = backend.get();
    return backend;
  }
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }
  void BusyWork() override { Sleep(5); }

  // Answers only a box already showing. IDOK is posted, so the box's own message loop closes it
  // after this returns.
  std::optional<SeenMessageBox> AnswerMessageBox() override {
    HWND box = FindMessageBox();
    if (box == nullptr) return std::nullopt;
    const SeenMessageBox seen = Seen(ReadMessageBox(box));
    answered_.push_back(seen);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return seen;
  }
  void AnswerMessageBoxesWhenTheyShow() override {
    answerer_ = std::make_unique<MessageBoxAnswerer>();
  }
  // Once an answerer exists, answered_ is rebuilt from its records on each call, which drops
  // anything AnswerMessageBox recorded; this rebuilding is why answered_ is mutable.
  const std::vector<SeenMessageBox>& answered() const override {
    if (answerer_ != nullptr) {
      answered_.clear();
      for (const NativeMessageBox& box : answerer_->seen()) answered_.push_back(Seen(box));
    }
    return answered_;
  }

  void WhenModal(Form& form, std::function<void()> act) override {
    // Checked every 20 ms. The act runs on the first tick when the form is both in its modal loop
    // and visible, and the callback then reports true.
    Poll(20, [&form, act = std::move(act)] {
      if (!form.in_modal() || !IsWindowVisible(H(form))) return false;
      act();
      return true;
    });
  }
  void Click(Control& control) override { SendMessageW(H(control), BM_CLICK, 0, 0); }
  // What Windows does when the user picks: the control changes, then tells its parent.
  void SelectRow(ListBox& list, int row) override {
    // LB_SETCURSEL sends no notification, so the LBN_SELCHANGE is sent to the parent by hand, with
    // the id and handle packed as Windows packs them.
    HWND hwnd = H(list);
    SendMessageW(hwnd, LB_SETCURSEL, row, 0);
    SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(hwnd));
  }
  void SelectPage(PageControl& pages, int index) override {
    HWND hwnd = H(pages);
    // TCM_SETCURSEL does not notify either. The header can live on the stack because SendMessageW
    // returns only after the parent has handled it.
    SendMessageW(hwnd, TCM_SETCURSEL, index, 0);
    NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(GetParent(hwnd), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  }
  void StepRight(ScrollBar& bar) override {
    HWND hwnd = H(bar);
    // The bar's handle in lParam is what Win32Peer::Reflect uses to route the step to the bar's
    // own peer.
    SendMessageW(GetParent(hwnd), WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(hwnd));
  }
  void Type(Edit& edit, const std::string& text) override {
    SetWindowTextW(H(edit), platform::win32::Widen(text).c_str());
  }
  // What a click on the close box makes of it.
  void CloseBox(Form& form) override { SendMessageW(H(form), WM_SYSCOMMAND, SC_CLOSE, 0); }
  void DropFiles(Form& form, const std::vector<std::string>& paths) override {
    // Posted like the shell's own message, then pumped, so the form's handler has run before this
    // returns.
    PostMessageW(H(form), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
    backend_->ProcessMessages();
  }
  // Types the names into the dialog's name field (cmb13) and confirms, or cancels.
  void AnswerOpenDialog(std::optional<std::vector<std::string>> files) override {
    Poll(100, [files = std::move(files)] {
      HWND dialog = FindMessageBox();
      if (dialog == nullptr) return false;
      if (!files) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
      }
      std::string names;
      for (const std::string& file : *files) {
        // Each name is quoted and the names are space-separated; "a.txt" and "b.txt" become
        // "a.txt" "b.txt" with their quotes. Only base names are typed.
        names += (names.empty() ? "\"" : " \"") + BaseName(file) + "\"";
      }
      SetDlgItemTextW(dialog, 0x47c, platform::win32::Widen(names).c_str());
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      return true;
    });
  }

 private:
  // The timers are owned by polls_ and live as long as the driver.
  void Poll(int interval_ms, std::function<bool()> poll) {
    polls_.push_back(std::make_unique<ThreadTimer>(interval_ms, std::move(poll)));
  }
  // The icon is compared with the shared system icons, whose handles are the same on every
  // LoadIconW call. An icon of any other kind fails the test, and the box is still reported as
  // plain.
  static SeenMessageBox Seen(const NativeMessageBox& box) {
    MessageKind kind = MessageKind::kPlain;
    if (box.icon == LoadIconW(nullptr, IDI_HAND)) {
      kind = MessageKind::kError;
    } else if (box.icon == LoadIconW(nullptr, IDI_EXCLAMATION)) {
      kind = MessageKind::kWarning;
    } else {
      EXPECT_EQ(box.icon, nullptr) << "an icon of no kind of ours";
    }
    return SeenMessageBox{kind, box.caption, box.text};
  }

  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  Backend* backend_ = nullptr;
  std::unique_ptr<MessageBoxAnswerer> answerer_;
  mutable std::vector<SeenMessageBox> answered_;
  std::vector<std::unique_ptr<ThreadTimer>> polls_;
};

// Runs every test of the typed BackendContract suite with this driver.
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, BackendContract, Win32Driver);

}  // namespace
}  // namespace tarvo::ui::testing
