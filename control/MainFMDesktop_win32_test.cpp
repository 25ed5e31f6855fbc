// The settings window on the Win32 backend, as it shows on Windows (wine here, with a display):
// the focus it opens with, its scale on screens of other densities, every caption of both
// languages whole in the font Windows really uses with no control cut or run into its neighbour
// (ctest runs these at 96, 120, 144 and 192 DPI), and the log-off question, sent to the real
// window as Windows sends it.
#include <windows.h>
// After <windows.h>, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/testing/ControlTestFixture.h"
#include "control/testing/SiblingsApart.h"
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

// A control's window on the screen, or nothing for a control without a window.
std::optional<ui::Rect> WindowRect(ui::Control& control) {
  const HWND window = Win32Backend::NativeWindow(control);
  if (!window) return std::nullopt;
  RECT r{};
  GetWindowRect(window, &r);
  return ui::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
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
  // Fifteen designed pixels: as many more as the screen is denser than 96 DPI.
  EXPECT_EQ(SendMessageW(H(w.FN), LB_GETITEMHEIGHT, 0, 0), win32().Scale(15));
  // Still after a language switch, which sets texts and leaves fonts alone.
  Act([&] { w.K3.PerformClick(); });
  EXPECT_EQ(SendMessageW(H(w.FN), LB_GETITEMHEIGHT, 0, 0), win32().Scale(15));
}

// On a denser screen (ctest runs this at 120, 144 and 192 DPI too) the program knows the real
// density, and the window, its controls and its fonts grow with it from the 96-DPI design.
TEST_F(DesktopWin32Test, TheWindowScalesWithTheScreensDensity) {
  TMainF& w = StartOnWin32();
  if (const char* dpi = std::getenv("TARVO_WINE_DPI")) {
    EXPECT_EQ(win32().dpi(), std::atoi(dpi)) << "the program is not aware of the density";
  }
  const auto scaled = [&](int designed) { return MulDiv(designed, win32().dpi(), 96); };
  RECT client{};
  GetClientRect(H(w), &client);
  EXPECT_EQ(client.right, scaled(492));
  EXPECT_EQ(client.bottom, scaled(338));
  RECT list{};
  GetWindowRect(H(w.FN), &list);
  EXPECT_EQ(list.right - list.left, scaled(410) - scaled(10));
  EXPECT_EQ(list.bottom - list.top, scaled(189) - scaled(28));
  // The window's 15-pixel font, measured as drawn (the rasteriser may round a pixel up).
  HDC dc = GetDC(H(w));
  HGDIOBJ old = SelectObject(dc, win32().gdi().FontFor(w.font()));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(H(w), dc);
  EXPECT_NEAR(metrics.tmHeight - metrics.tmInternalLeading, scaled(15), 1);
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
      if (hwnd == nullptr) return;
      // Every control lies inside its parent's client area, where it can be seen whole.
      if (control.kind() != ui::ControlKind::kTabSheet) {
        RECT placed{};
        GetWindowRect(hwnd, &placed);
        MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&placed), 2);
        RECT parent{};
        GetClientRect(GetParent(hwnd), &parent);
        EXPECT_TRUE(placed.left >= 0 && placed.top >= 0 && placed.right <= parent.right &&
                    placed.bottom <= parent.bottom)
            << control.name() << " reaches outside its parent";
      }
      if (!decoration || control.caption().empty()) return;
      ++measured;
      const std::wstring text = platform::win32::Widen(control.caption());
      // The font the control was given (an ASCII caption takes a Western face); our own
      // window classes keep none and draw in the one the backend picks for their caption.
      HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
      const bool ascii = std::all_of(control.caption().begin(), control.caption().end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      if (font == nullptr) font = win32().gdi().FontFor(control.font(), ascii);
      HGDIOBJ old = SelectObject(dc, font);
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      SelectObject(dc, old);
      RECT client{};
      GetClientRect(hwnd, &client);
      EXPECT_GE(client.right, size.cx + *decoration)
          << control.name() << " \"" << control.caption() << "\" is cut";
      // A check box's or radio button's box, and its text, fit its height.
      if (control.kind() == ui::ControlKind::kCheckBox ||
          control.kind() == ui::ControlKind::kRadioButton) {
        const int glyphs = metrics.tmHeight - metrics.tmInternalLeading;
        EXPECT_GE(client.bottom, std::max<int>(glyphs, GetSystemMetrics(SM_CYMENUCHECK)))
            << control.name() << " is clipped at the bottom";
      }
    });
    EXPECT_GE(measured, 25);  // every caption of the window, not a handful
    ExpectSiblingsApart(w, WindowRect);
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
