// What only the Win32 backend has, checked through Win32 itself: forms with controls set from
// code and their native state read back; users' actions sent as the window messages Windows
// would send, which must arrive at the framework's rules; the shell folder tree; menus; the
// runner's borderless tool window and the z-order. What every backend does (re-entrant ticks,
// message boxes, the guard, modal forms, dialogs, drops) is in Win32Contract_test.cpp. Runs
// under wine with a display (Xvfb).
#include "ui/win32/Win32Backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "tests/support/TestSupport.h"
// <windows.h> names MessageBox as a macro; the framework's Application::MessageBox is meant.
#undef MessageBox
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/win32/GdiCache.h"

namespace tarvo::ui {
namespace {

using platform::win32::Narrow;
using platform::win32::Widen;
using ::testing::ElementsAre;

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display for wine's windows";
    app_ = std::make_unique<Application>(MakeWin32Backend());
    app_->SetTitle("TARVO Control");
  }
  void TearDown() override { app_.reset(); }

  Application& app() { return *app_; }
  static HWND H(const Control& control) { return Win32Backend::NativeWindow(control); }
  static std::string Text(HWND hwnd) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(hwnd, buffer, 1024);
    return Narrow(buffer);
  }
  // Sends what a control sends its parent when the user works it.
  static void Notify(const Control& control, WORD code) {
    HWND hwnd = H(control);
    SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                 reinterpret_cast<LPARAM>(hwnd));
  }

  std::unique_ptr<Application> app_;
};

class ControlsForm : public Form {
 public:
  explicit ControlsForm(Application& app) : Form(app, "ControlsF") {
    SetCaption("Controls");
    SetBounds(40, 40, 492, 338);
    Pages.SetBounds(6, 11, 480, 278);
    Sheet0.SetCaption("バックアップ");
    Sheet1.SetCaption("ｵﾌﾟｼｮﾝ 1");
    Info.SetPosition(10, 5);
    Check.SetBounds(10, 30, 200, 17);
    Group.SetBounds(220, 30, 145, 85);
    Radio1.SetBounds(12, 32, 113, 17);
    Radio2.SetBounds(12, 56, 113, 17);
    Radio1.SetChecked(true);
    Text.SetBounds(10, 60, 200, 23);
    List.SetBounds(10, 120, 400, 100);
    Spin.SetBounds(212, 212, 69, 20);
    Bar.SetBounds(116, 51, 70, 20);
    Push.SetBounds(208, 304, 79, 25);
    Push.SetCaption("設定終了");
  }
  PageControl Pages{this, "Pages"};
  TabSheet Sheet0{&Pages, "Sheet0"};
  TabSheet Sheet1{&Pages, "Sheet1"};
  Label Info{&Sheet0, "Info"};
  CheckBox Check{&Sheet0, "Check"};
  GroupBox Group{&Sheet0, "Group"};
  RadioButton Radio1{&Group, "Radio1"};
  RadioButton Radio2{&Group, "Radio2"};
  Edit Text{&Sheet0, "Text"};
  ListBox List{&Sheet0, "List"};
  UpDown Spin{&Sheet1, "Spin"};
  ScrollBar Bar{&Sheet1, "Bar"};
  Button Push{this, "Push"};
};

bool Checked(HWND hwnd) {
  return SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

TEST_F(Win32Test, NativeControlsShowTheStateSetFromCode) {
  auto& f = app().CreateForm<ControlsForm>();
  int check_clicks = 0, radio2_clicks = 0, spin_clicks = 0, bar_changes = 0;
  f.Check.on_click = [&](Control&) { ++check_clicks; };
  f.Radio2.on_click = [&](Control&) { ++radio2_clicks; };
  f.Spin.on_click = [&](Control&, UpDownButton) { ++spin_clicks; };
  f.Bar.on_change = [&](Control&) { ++bar_changes; };

  // The frame goes outside the client area the form sets.
  RECT client;
  GetClientRect(H(f), &client);
  EXPECT_EQ(client.right, 492);
  EXPECT_EQ(client.bottom, 338);
  EXPECT_EQ(Text(H(f)), "Controls");

  f.Check.SetChecked(true);
  EXPECT_TRUE(Checked(H(f.Check)));
  EXPECT_EQ(check_clicks, 1);
  EXPECT_TRUE(Checked(H(f.Radio1)));
  f.Radio2.SetChecked(true);
  EXPECT_TRUE(Checked(H(f.Radio2)));
  EXPECT_FALSE(Checked(H(f.Radio1)));
  EXPECT_EQ(radio2_clicks, 1);

  // UTF-8 in the framework, UTF-16 at the window.
  f.Text.SetText("C:\\バックアップ");
  EXPECT_EQ(Text(H(f.Text)), "C:\\バックアップ");
  wchar_t wide[64] = {};
  GetWindowTextW(H(f.Text), wide, 64);
  EXPECT_STREQ(wide, L"C:\\\u30d0\u30c3\u30af\u30a2\u30c3\u30d7");
  EXPECT_EQ(Text(H(f.Push)), "設定終了");

  // A label sizes itself to its text.
  f.Info.SetCaption("1");
  RECT narrow;
  GetWindowRect(H(f.Info), &narrow);
  f.Info.SetCaption("Please wait ...       10 sec");
  RECT wide_rect;
  GetWindowRect(H(f.Info), &wide_rect);
  EXPECT_GT(wide_rect.right - wide_rect.left, 3 * (narrow.right - narrow.left));
  EXPECT_EQ(Text(H(f.Info)), "Please wait ...       10 sec");
  // ... and again when the font it follows, the form's, changes.
  Font big;
  big.name = "Arial";
  big.height = 30;
  f.SetFont(big);
  RECT big_rect;
  GetWindowRect(H(f.Info), &big_rect);
  EXPECT_GT(big_rect.bottom - big_rect.top, wide_rect.bottom - wide_rect.top);
  EXPECT_GT(big_rect.right - big_rect.left, wide_rect.right - wide_rect.left);

  f.Check.Hide();
  EXPECT_FALSE(IsWindowVisible(H(f.Check)));
  f.Text.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(H(f.Text)));
  f.Text.SetReadOnly(true);
  EXPECT_TRUE(GetWindowLongPtrW(H(f.Text), GWL_STYLE) & ES_READONLY);

  f.Spin.SetRange(0, 60);
  f.Spin.SetPos(5);
  EXPECT_EQ(SendMessageW(H(f.Spin), UDM_GETPOS32, 0, 0), 5);
  EXPECT_EQ(spin_clicks, 0);
  EXPECT_TRUE(GetWindowLongPtrW(H(f.Spin), GWL_STYLE) & UDS_HORZ);

  f.Bar.SetMin(1);  // moves the position from 0 to 1: a change
  f.Bar.SetMax(7);
  f.Bar.SetPos(3);
  int low = 0, high = 0;
  GetScrollRange(H(f.Bar), SB_CTL, &low, &high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 7);
  EXPECT_EQ(GetScrollPos(H(f.Bar), SB_CTL), 3);
  EXPECT_EQ(bar_changes, 2);

  for (const char* item : {"C:\\WINDOWS\\WIN.INI", "C:\\AUTOEXEC.BAT", "C:\\CONFIG.SYS"}) {
    f.List.AddItem(item);
  }
  f.List.SetItemIndex(1);
  EXPECT_EQ(SendMessageW(H(f.List), LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(H(f.List), LB_GETCURSEL, 0, 0), 1);
  f.List.DeleteItem(0);
  EXPECT_EQ(SendMessageW(H(f.List), LB_GETCOUNT, 0, 0), 2);

  // Pages: one tab each, only the active page's window shows.
  EXPECT_EQ(SendMessageW(H(f.Pages), TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_TRUE(IsWindowVisible(H(f.Sheet0)));
  EXPECT_FALSE(IsWindowVisible(H(f.Sheet1)));
  f.Pages.SetActivePage(&f.Sheet1);
  EXPECT_EQ(SendMessageW(H(f.Pages), TCM_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(IsWindowVisible(H(f.Sheet0)));
  EXPECT_TRUE(IsWindowVisible(H(f.Sheet1)));
  f.Sheet1.SetCaption("Option 1");
  wchar_t tab[32] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = tab;
  item.cchTextMax = 32;
  SendMessageW(H(f.Pages), TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(tab, L"Option 1");
}

// Entries added one at a time, in a batch, after a deletion and after clearing: the native list
// shows exactly the list's entries, keeps the selection on its entry, and scrolls sideways to the
// end of the widest one.
TEST_F(Win32Test, TheListShowsEveryEntryAddedAndScrollsToTheEndOfTheWidest) {
  auto& f = app().CreateForm<ControlsForm>();
  app().ProcessMessages();
  HWND list = H(f.List);
  const std::string wide = "C:\\" + std::string(120, 'w') + "\\the end.txt";
  const auto shown = [&] {
    std::vector<std::string> texts;
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[512] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      texts.push_back(Narrow(text));
    }
    return texts;
  };
  const auto text_width = [&](const std::string& text) {
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    const std::wstring wide_text = Widen(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide_text.c_str(), static_cast<int>(wide_text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return static_cast<int>(size.cx);
  };

  f.List.AddItem("C:\\A.TXT");
  f.List.SetItemIndex(0);
  f.List.AddItems({"C:\\B.TXT", wide, "C:\\C.TXT"});
  EXPECT_EQ(shown(), f.List.items());
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  EXPECT_GE(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), text_width(wide));
  EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL);

  f.List.DeleteItem(1);
  f.List.AddItems({"C:\\D.TXT"});
  EXPECT_EQ(shown(), f.List.items());

  Font larger = f.List.font();
  larger.height = 30;
  f.List.SetFont(larger);
  EXPECT_GE(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), text_width(wide))
      << "measured again in the new font";

  f.List.ClearItems();
  f.List.AddItems({"C:\\E.TXT"});
  EXPECT_EQ(shown(), f.List.items());
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), -1);
  EXPECT_LT(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), text_width(wide));
}

// What the native controls show after a user's actions (which handlers those raise is in
// Win32Contract_test.cpp), and what only Win32 sends: a list's double click, the scroll arrows at
// the end of the range, typed UTF-16.
TEST_F(Win32Test, UsersActionsShowInTheNativeControls) {
  auto& f = app().CreateForm<ControlsForm>();
  std::vector<std::string> events;
  f.List.on_dbl_click = [&](Control&) { events.push_back("list dbl"); };
  f.Bar.on_change = [&](Control&) { events.push_back("bar " + std::to_string(f.Bar.position())); };
  f.Bar.SetMin(1);
  f.Bar.SetMax(2);
  f.Bar.SetPos(1);
  events.clear();
  for (const char* item : {"a", "b", "c"}) f.List.AddItem(item);

  SendMessageW(H(f.Check), BM_CLICK, 0, 0);
  EXPECT_TRUE(Checked(H(f.Check)));
  SendMessageW(H(f.Check), BM_CLICK, 0, 0);
  EXPECT_FALSE(Checked(H(f.Check)));
  SendMessageW(H(f.Radio2), BM_CLICK, 0, 0);
  SendMessageW(H(f.Radio2), BM_CLICK, 0, 0);  // already on
  EXPECT_TRUE(Checked(H(f.Radio2)));
  EXPECT_FALSE(Checked(H(f.Radio1)));

  SendMessageW(H(f.List), LB_SETCURSEL, 2, 0);
  Notify(f.List, LBN_SELCHANGE);
  Notify(f.List, LBN_DBLCLK);
  EXPECT_EQ(SendMessageW(H(f.List), LB_GETCURSEL, 0, 0), 2);

  // The arrows step within the range.
  SendMessageW(GetParent(H(f.Bar)), WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(H(f.Bar)));
  SendMessageW(GetParent(H(f.Bar)), WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(H(f.Bar)));
  EXPECT_EQ(GetScrollPos(H(f.Bar), SB_CTL), 2);

  // A click on a tab shows its page.
  SendMessageW(H(f.Pages), TCM_SETCURSEL, 1, 0);
  NMHDR header{H(f.Pages), static_cast<UINT_PTR>(GetDlgCtrlID(H(f.Pages))),
               static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(GetParent(H(f.Pages)), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  EXPECT_TRUE(IsWindowVisible(H(f.Sheet1)));
  EXPECT_FALSE(IsWindowVisible(H(f.Sheet0)));

  // Typed UTF-16 arrives as UTF-8.
  SetWindowTextW(H(f.Text), L"typed テキスト");
  EXPECT_EQ(f.Text.text(), "typed テキスト");

  EXPECT_THAT(events, ElementsAre("list dbl", "bar 2"));
}

TEST_F(Win32Test, UpDownArrowsStepThroughTheFramework) {
  auto& f = app().CreateForm<ControlsForm>();
  f.Pages.SetActivePage(&f.Sheet1);
  f.Spin.SetRange(0, 2);
  f.Spin.SetPos(1);
  std::vector<std::string> clicks;
  f.Spin.on_click = [&](Control&, UpDownButton button) {
    clicks.push_back((button == UpDownButton::kUp ? "up " : "down ") +
                     std::to_string(f.Spin.position()));
  };
  HWND spin = H(f.Spin);
  RECT rc;
  GetClientRect(spin, &rc);
  auto click = [&](int x) {
    LPARAM at = MAKELPARAM(x, rc.bottom / 2);
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(spin, WM_LBUTTONUP, 0, at);
  };
  click(rc.right - 4);  // right arrow: up
  click(rc.right - 4);  // at the end: the position stays, the click is still reported
  click(3);             // left arrow: down
  EXPECT_THAT(clicks, ElementsAre("up 2", "up 2", "down 1"));
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 1);
}

// ---- the runner's window ------------------------------------------------------------------------

// The runner's bar, whose timer these tests keep off.
class TickForm : public Form {
 public:
  explicit TickForm(Application& app) : Form(app, "MainF") {
    SetBorderStyle(BorderStyle::kNone);
    SetBounds(0, 0, 120, 40);
    Timer1.SetInterval(40);
  }
  Timer Timer1{*this, "Timer1"};
};

TEST_F(Win32Test, BorderlessToolWindowWithoutTaskbarButtonAndItsZOrder) {
  app().SetToolWindow(true);
  auto& bar = app().CreateForm<TickForm>();
  bar.Timer1.SetEnabled(false);
  bar.SetColor(kBlack);
  bar.SetClientSize(500, 40);
  Label info(&bar, "Info");  // made after realizing: shown from code, as the form is
  (void)info;
  HWND hwnd = H(bar);
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  HWND owner = GetWindow(hwnd, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(IsWindowVisible(owner));
  RECT outer;
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.right - outer.left, 500);
  EXPECT_EQ(outer.bottom - outer.top, 40);

  // The form's colour is its background.
  HDC dc = GetDC(hwnd);
  SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  EXPECT_EQ(GetPixel(dc, 250, 20), RGB(0, 0, 0));
  ReleaseDC(hwnd, dc);

  // A second window of ours, then the bar to the bottom and back to the top.
  auto& other = app().CreateForm<ControlsForm>();
  auto is_above = [](HWND a, HWND b) {
    for (HWND w = GetWindow(a, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
      if (w == b) return true;
    }
    return false;
  };
  bar.SendToBack();
  EXPECT_TRUE(is_above(H(other), hwnd));
  bar.BringToFront();
  EXPECT_TRUE(is_above(hwnd, H(other)));
}

// Our windows have a fixed size: no border style offers a maximize box, a minimize box or a
// sizing frame, so neither the system menu nor a window manager offers to maximize or resize
// them. The single and dialog borders keep the title bar and its system menu (close box).
class BorderForm : public Form {
 public:
  BorderForm(Application& app, BorderStyle border) : Form(app, "BorderF") {
    SetCaption("Border");
    SetBorderStyle(border);
    SetClientSize(200, 100);
  }
};

TEST_F(Win32Test, NoBorderStyleOffersToMaximizeOrResize) {
  const struct {
    BorderStyle border;
    bool caption;
  } cases[] = {
      {BorderStyle::kSingle, true}, {BorderStyle::kDialog, true}, {BorderStyle::kNone, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.border));
    auto& form = app().CreateForm<BorderForm>(c.border);
    form.ShowWindow();
    const LONG_PTR style = GetWindowLongPtrW(H(form), GWL_STYLE);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, c.caption);
    EXPECT_EQ((style & WS_SYSMENU) != 0, c.caption);
    form.Close();
  }
}

TEST_F(Win32Test, TransparentLabelTakesTheFormsColourAndItsFontsColour) {
  auto& bar = app().CreateForm<TickForm>();
  bar.Timer1.SetEnabled(false);
  bar.SetColor(kBlack);
  auto info = std::make_unique<Label>(&bar, "Info");
  info->SetPosition(128, 12);
  info->SetTransparent(true);
  Font font;
  font.color = kWhite;
  info->SetFont(font);
  bar.Realize();  // no-op: realized already; the label gets its peer below
  info->AttachPeer(app().backend().CreatePeer(*info));
  info->SetCaption("[copy] 1/7 - SYSTEM.DAT");
  info->Repaint();
  HDC dc = GetDC(H(*info));
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
      H(bar), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(H(*info))));
  LOGBRUSH logbrush{};
  GetObjectW(brush, sizeof logbrush, &logbrush);
  EXPECT_EQ(logbrush.lbColor, RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));
  ReleaseDC(H(*info), dc);
  info.reset();
}

TEST_F(Win32Test, TheDesignFontResolvesToAnInstalledFace) {
  win32::GdiCache gdi;
  for (const char* name : {kDesignFontName, "Arial", "No Such Face 123"}) {
    std::wstring face = gdi.ResolveFace(name);
    ASSERT_FALSE(face.empty()) << name;
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(
        dc, &lf,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM out) -> int {
          *reinterpret_cast<bool*>(out) = true;
          return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    EXPECT_TRUE(found) << name << " -> " << Narrow(face);
  }
}

// The pixels `text` leaves on white in `font`, as the peers draw it.
std::vector<COLORREF> Drawn(HFONT font, const std::wstring& text) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 40);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  HGDIOBJ old_font = SelectObject(dc, font);
  RECT all{0, 0, 40, 40};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  TextOutW(dc, 4, 4, text.c_str(), static_cast<int>(text.size()));
  std::vector<COLORREF> pixels;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  SelectObject(dc, old_font);
  SelectObject(dc, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// Whether the ink `text` leaves (drawn by Drawn, 40 x 40) has the shape of a backslash: from
// its top left to its bottom right, with no arm up to the right as a yen sign has.
bool LooksLikeABackslash(const std::vector<COLORREF>& pixels) {
  int left = 40, right = -1, top = 40, bottom = -1;
  const auto ink = [&](int x, int y) {
    return pixels[static_cast<size_t>(y * 40 + x)] != RGB(255, 255, 255);
  };
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (!ink(x, y)) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right - left < 2 || bottom - top < 4) return false;
  const int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
  int top_left = 0, top_right = 0;
  for (int y = top; y < mid_y; ++y) {
    for (int x = left; x <= right; ++x) {
      if (!ink(x, y)) continue;
      if (x < mid_x) ++top_left;
      if (x > mid_x + 1) ++top_right;
    }
  }
  return top_left > 0 && top_right == 0;
}

// Paths show their separators: a backslash is drawn as a backslash, not as a yen sign, in the
// design font (which the English texts use too) and in any other; and a path shown in a list or
// an edit is drawn so, while Japanese text keeps the Japanese face.
TEST_F(Win32Test, ABackslashIsDrawnAsABackslashNotAYenSign) {
  win32::GdiCache gdi;
  for (const char* name : {kDesignFontName, "Arial"}) {
    // What a control showing only ASCII text (a path, an English caption) draws with.
    HFONT font = gdi.FontFor(Font{name, 20, false, false, kWindowText}, true);
    EXPECT_TRUE(LooksLikeABackslash(Drawn(font, L"\\")))
        << name << " (" << Narrow(gdi.ResolveFace(name)) << ")";
    EXPECT_FALSE(LooksLikeABackslash(Drawn(font, L"\u00A5"))) << name << ": the check sees a yen";
  }
  auto& f = app().CreateForm<ControlsForm>();
  f.Text.SetText("C:\\TARVO\\BAK");
  f.List.AddItems({"C:\\WINDOWS\\WIN.INI"});
  for (const Control* control : std::vector<const Control*>{&f.Text, &f.List}) {
    HFONT shown = reinterpret_cast<HFONT>(SendMessageW(H(*control), WM_GETFONT, 0, 0));
    EXPECT_TRUE(LooksLikeABackslash(Drawn(shown, L"\\"))) << control->name();
  }
  HFONT japanese = gdi.FontFor(Font{kDesignFontName, 15, false, false, kWindowText});
  f.List.AddItems({"C:\\データ\\一覧.TXT"});
  LOGFONTW shown_face{}, japanese_face{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(H(f.List), WM_GETFONT, 0, 0)), sizeof shown_face,
             &shown_face);
  GetObjectW(japanese, sizeof japanese_face, &japanese_face);
  EXPECT_STREQ(shown_face.lfFaceName, japanese_face.lfFaceName)
      << "a Japanese entry needs the Japanese face";

  // The tabs draw the pages' captions: the Japanese face while one of them is Japanese (a
  // Western face has no katakana and drew boxes), the Western one once all are English.
  auto tab_face = [&] {
    LOGFONTW face{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(H(f.Pages), WM_GETFONT, 0, 0)), sizeof face,
               &face);
    return std::wstring(face.lfFaceName);
  };
  EXPECT_EQ(tab_face(), japanese_face.lfFaceName) << "Japanese tabs need the Japanese face";
  f.Sheet0.SetCaption("BACKUP");
  EXPECT_EQ(tab_face(), japanese_face.lfFaceName) << "one tab is still Japanese";
  f.Sheet1.SetCaption("Option 1");
  EXPECT_NE(tab_face(), japanese_face.lfFaceName) << "English tabs show paths' backslashes";
  f.Sheet0.SetCaption("バックアップ");
  EXPECT_EQ(tab_face(), japanese_face.lfFaceName);
}

// ---- menus ------------------------------------------------------------------------------------

class MenuForm : public Form {
 public:
  explicit MenuForm(Application& app) : Form(app, "MenuF") {
    SetBounds(0, 0, 300, 200);
    File1.Add(K1);
    File1.Add(N1);
    File1.Add(K3);
    K3.SetChecked(true);
    Menu.Add(File1);
    SetMenu(&Menu);
  }
  MenuItem File1{"File1", "ﾌｧｲﾙ (&F)"};
  MenuItem K1{"K1", "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙの追加 (&A)"};
  MenuItem N1{"N1", "-"};
  MenuItem K3{"K3", "日本語ﾒﾆｭｰ (&J)"};
  MainMenu Menu;
};

TEST_F(Win32Test, MenusShowCaptionsSeparatorsAndCheckMarksAndReportChoices) {
  auto& f = app().CreateForm<MenuForm>();
  int k3_clicks = 0;
  f.K3.on_click = [&](MenuItem&) {
    ++k3_clicks;
    f.K3.SetChecked(!f.K3.checked());
    f.K3.SetCaption(f.K3.checked() ? "日本語ﾒﾆｭｰ (&J)" : "Japanese Menu (&J)");
  };
  HMENU bar = GetMenu(H(f));
  ASSERT_NE(bar, nullptr);
  wchar_t text[64] = {};
  GetMenuStringW(bar, 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(Narrow(text), "ﾌｧｲﾙ (&F)");
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(file), 3);
  EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_CHECKED);

  // The user's choice arrives as WM_COMMAND with the item's identifier.
  SendMessageW(H(f), WM_COMMAND, MAKEWPARAM(GetMenuItemID(file, 2), 0), 0);
  EXPECT_EQ(k3_clicks, 1);
  file = GetSubMenu(GetMenu(H(f)), 0);
  EXPECT_FALSE(GetMenuState(file, 2, MF_BYPOSITION) & MF_CHECKED);
  GetMenuStringW(file, 2, text, 64, MF_BYPOSITION);
  EXPECT_EQ(Narrow(text), "Japanese Menu (&J)");

  // The client area keeps its designed size below the menu bar.
  RECT client;
  GetClientRect(H(f), &client);
  EXPECT_EQ(client.bottom, 200);
}

// ---- dropped files ----------------------------------------------------------------------------

// The shell sends drops only to a window that says it takes them (what a drop delivers is in
// Win32Contract_test.cpp).
TEST_F(Win32Test, AFormThatAcceptsFilesSaysSoToTheShell) {
  auto& f = app().CreateForm<ControlsForm>();
  EXPECT_FALSE(GetWindowLongPtrW(H(f), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  f.SetAcceptFiles(true);
  EXPECT_TRUE(GetWindowLongPtrW(H(f), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

// ---- the folder tree --------------------------------------------------------------------------

class FolderForm : public Form {
 public:
  explicit FolderForm(Application& app) : Form(app, "BFolder") {
    SetCaption("Back Up Folder");
    SetBorderStyle(BorderStyle::kDialog);
    SetBounds(0, 0, 354, 367);
    FolderView1.SetBounds(12, 40, 337, 289);
    FolderView1.on_change = [this](Control&) { changes.push_back(FolderView1.SelectedPath()); };
  }
  FolderTree FolderView1{this, "FolderView1"};
  std::vector<std::string> changes;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string WindowsDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  GetWindowsDirectoryW(buffer, MAX_PATH);
  return Narrow(buffer);
}

TEST_F(Win32Test, FolderTreeSelectsByPathAndGivesTheShellsParsingName) {
  auto& f = app().CreateForm<FolderForm>();
  HWND tree = H(f.FolderView1);
  // The Desktop alone at the top, selected, opened one level.
  auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(root)), 0);
  EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), reinterpret_cast<LRESULT>(root));
  EXPECT_NE(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)), 0);
  wchar_t desktop[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
  EXPECT_EQ(Lower(f.FolderView1.SelectedPath()), Lower(Narrow(desktop)));
  EXPECT_TRUE(f.changes.empty());

  std::string windows = WindowsDirectory();
  f.FolderView1.SelectPath(windows);
  EXPECT_EQ(Lower(f.FolderView1.SelectedPath()), Lower(windows));
  ASSERT_EQ(f.changes.size(), 1u);
  EXPECT_EQ(Lower(f.changes[0]), Lower(windows));

  // A drive root keeps its backslash.
  std::string drive = windows.substr(0, 3);
  f.FolderView1.SelectPath(drive);
  EXPECT_EQ(Lower(f.FolderView1.SelectedPath()), Lower(drive));

  // A folder that does not exist leaves the selection, and raises nothing.
  f.changes.clear();
  f.FolderView1.SelectPath(windows + "\\no such folder 4711");
  EXPECT_EQ(Lower(f.FolderView1.SelectedPath()), Lower(drive));
  EXPECT_TRUE(f.changes.empty());
}

TEST_F(Win32Test, FolderTreeShowsHiddenFoldersAndReportsAUsersChoice) {
  tarvo::testing::TempDir dir;
  std::string hidden = dir.Join("hidden folder");
  CreateDirectoryW(Widen(hidden).c_str(), nullptr);
  CreateDirectoryW(Widen(dir.Join("plain")).c_str(), nullptr);
  SetFileAttributesW(Widen(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
  auto& f = app().CreateForm<FolderForm>();
  f.FolderView1.SelectPath(hidden);
  EXPECT_EQ(Lower(f.FolderView1.SelectedPath()), Lower(hidden));

  // The user picks the next folder: the tree's own notification reaches on_change.
  HWND tree = H(f.FolderView1);
  f.changes.clear();
  auto selected = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
  auto sibling = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, selected);
  if (sibling == 0) sibling = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PREVIOUS, selected);
  ASSERT_NE(sibling, 0);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, sibling);
  ASSERT_EQ(f.changes.size(), 1u);
  EXPECT_EQ(Lower(f.changes[0]), Lower(dir.Join("plain")));
}

}  // namespace
}  // namespace tarvo::ui
