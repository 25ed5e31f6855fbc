// The settings window on the Win32 backend, as it shows on Windows (wine here, with a display):
// the focus it opens with, every caption of both languages whole in the font Windows really uses,
// and the log-off question, sent to the real window as Windows sends it.
#include <windows.h>
// After <windows.h>, which it needs.
#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/testing/ControlTestFixture.h"
// <windows.h> names MessageBox as a macro; the framework's Application::MessageBox is meant.
#undef MessageBox
#include "platform/win32/WideText.h"
#include "ui/testing/Win32TestSupport.h"
#include "ui/win32/GdiCache.h"
#include "ui/win32/Win32Backend.h"

namespace tarvo::control {
namespace {

using ui::Win32Backend;

class DesktopWin32Test : public ControlTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display for wine's windows";
  }
  TMainF& StartOnWin32() {
    TMainF& w = Start(ui::MakeWin32Backend());
    app_->ProcessMessages();
    return w;
  }
  Win32Backend& win32() { return static_cast<Win32Backend&>(app_->backend()); }
  static HWND H(const ui::Control& control) { return Win32Backend::NativeWindow(control); }
};

void ForEachControl(ui::Control& control, const std::function<void(ui::Control&)>& visit) {
  for (ui::Control* child : control.children()) {
    visit(*child);
    ForEachControl(*child, visit);
  }
}

// The room a caption needs beside its text: a check box's box (or a radio button's circle) with
// the least gap before the text, a group's title inset from the frame, a push button's edges.
std::optional<int> DecorationWidth(ui::ControlKind kind) {
  switch (kind) {
    case ui::ControlKind::kLabel:
      return 0;
    case ui::ControlKind::kCheckBox:
    case ui::ControlKind::kRadioButton:
      return GetSystemMetrics(SM_CXMENUCHECK) + 3;
    case ui::ControlKind::kGroupBox:
      return 2 * 8;
    case ui::ControlKind::kButton:
      return 2 * GetSystemMetrics(SM_CXEDGE);
    default:
      return std::nullopt;
  }
}

TEST_F(DesktopWin32Test, TheWindowOpensWithTheFocusOnEndB) {
  TMainF& w = StartOnWin32();
  ASSERT_NE(H(w), nullptr);
  SetForegroundWindow(H(w));
  app_->ProcessMessages();
  EXPECT_EQ(GetFocus(), H(w.EndB));
  // Tab goes on to the first stop of the page shown, "<<".
  EXPECT_EQ(GetNextDlgTabItem(H(w), H(w.EndB), FALSE), H(w.Button1));
}

TEST_F(DesktopWin32Test, FileListEntriesAreFifteenPixelsHigh) {
  MakeFile("Windows/WIN.INI");
  MakeFile("Windows/SYSTEM.INI");
  TMainF& w = StartOnWin32();
  ASSERT_EQ(SendMessageW(H(w.FN), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(H(w.FN), LB_GETITEMHEIGHT, 0, 0), 15);
  // Still after a language switch, which sets texts and leaves fonts alone.
  Act([&] { w.K3.PerformClick(); });
  EXPECT_EQ(SendMessageW(H(w.FN), LB_GETITEMHEIGHT, 0, 0), 15);
}

TEST_F(DesktopWin32Test, EveryCaptionOfBothLanguagesShowsWhole) {
  TMainF& w = StartOnWin32();
  HDC dc = GetDC(H(w));
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Japanese");
    if (english) Act([&] { w.K3.PerformClick(); });
    app_->ProcessMessages();
    int measured = 0;
    ForEachControl(w, [&](ui::Control& control) {
      const std::optional<int> decoration = DecorationWidth(control.kind());
      HWND hwnd = H(control);
      if (!decoration || hwnd == nullptr || control.caption().empty()) return;
      ++measured;
      const std::wstring text = platform::win32::Widen(control.caption());
      HGDIOBJ old = SelectObject(dc, win32().gdi().FontFor(control.font()));
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      SelectObject(dc, old);
      RECT client{};
      GetClientRect(hwnd, &client);
      EXPECT_GE(client.right, size.cx + *decoration)
          << control.name() << " \"" << control.caption() << "\" is cut";
      // And the control lies inside its parent's client area, where it can be seen.
      RECT placed{};
      GetWindowRect(hwnd, &placed);
      MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&placed), 2);
      RECT parent{};
      GetClientRect(GetParent(hwnd), &parent);
      EXPECT_TRUE(placed.left >= 0 && placed.right <= parent.right)
          << control.name() << " reaches outside its parent";
    });
    EXPECT_GE(measured, 25);  // every caption of the window, not a handful
  }
  ReleaseDC(H(w), dc);
}

// The tooltip text the window registered for `tool`, or nullopt when it has none.
std::optional<std::string> TooltipOf(HWND form, HWND tool) {
  struct Find {
    HWND owner;
    HWND found;
  } find{form, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        auto* f = reinterpret_cast<Find*>(param);
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        if (std::wstring(cls) == TOOLTIPS_CLASSW && GetWindow(window, GW_OWNER) == f->owner) {
          f->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  if (find.found == nullptr) return std::nullopt;
  std::wstring text(4096, L'\0');
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = form;
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.lpszText = text.data();
  if (SendMessageW(find.found, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)) == 0) {
    return std::nullopt;
  }
  text.resize(wcslen(text.c_str()));
  return platform::win32::Narrow(text);
}

// The hint of "LZH Archive" on the real window: none while the archiver lies beside the program,
// in either language; without it, the reason in the language shown.
TEST_F(DesktopWin32Test, TheArchiveBoxHintFollowsTheLanguageAndTellsTheTruth) {
  MakeFile("prog/UNLHA32.DLL", "MZ");
  WriteSettings("[Option]\nJapanese=1\n");
  TMainF& found = StartOnWin32();
  EXPECT_TRUE(IsWindowEnabled(H(found.LZHCB)));
  EXPECT_EQ(TooltipOf(H(found), H(found.LZHCB)), std::nullopt);
  Act([&] { found.K3.PerformClick(); });
  app_->ProcessMessages();
  EXPECT_EQ(TooltipOf(H(found), H(found.LZHCB)), std::nullopt);

  RemoveFolder(prog_ + "UNLHA32.DLL");
  TMainF& missing = StartOnWin32();
  EXPECT_FALSE(IsWindowEnabled(H(missing.LZHCB)));
  const std::optional<std::string> english = TooltipOf(H(missing), H(missing.LZHCB));
  ASSERT_TRUE(english.has_value());
  EXPECT_EQ(english->rfind("Not available: UNLHA32.DLL", 0), 0u) << *english;
  Act([&] { missing.K3.PerformClick(); });
  app_->ProcessMessages();
  const std::optional<std::string> japanese = TooltipOf(H(missing), H(missing.LZHCB));
  ASSERT_TRUE(japanese.has_value());
  EXPECT_NE(japanese->find("見つからない"), std::string::npos) << *japanese;
}

TEST_F(DesktopWin32Test, ALogOffIsRefusedWithABadFolderAndWritesNothingWhenTheSessionEnds) {
  const std::string file = MakeFile("data/a.txt");
  WriteStoredList({file}, windows_);  // the Windows directory: the check fails
  TMainF& w = StartOnWin32();
  const std::string before = tarvo::testing::ReadFile(SettingsPath());
  {
    ui::testing::MessageBoxAnswerer answerer;
    EXPECT_EQ(SendMessageW(H(w), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text, "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞを変更してください");
  }
  // Another program refused the log-off: the session goes on.
  SendMessageW(H(w), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
  EXPECT_FALSE(app_->terminated());

  const std::string backup = MakeFolder("backup");
  Act([&] { w.BDirPath.SetText(backup); });
  EXPECT_EQ(SendMessageW(H(w), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
  SendMessageW(H(w), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_TRUE(app_->terminated());
  // A session that ends is no close: the settings stay as they were.
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
}

}  // namespace
}  // namespace tarvo::control
