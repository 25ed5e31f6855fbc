/*
 * Manages the native top-level window of a form, created in the constructor as a popup owned by
 * the backend's owner window and registered with the backend until destruction. Style and ExStyle
 * follow the form's border style and tool-window setting, and ApplyBounds turns the framework's
 * client-sized bounds into a window rectangle, counting the menu bar that BuildMenu rebuilds
 * wholesale. Leaf menu items get ids from the backend, which are kept in menu_ids_ and released on
 * every rebuild and on destruction. The first Show also sets the taskbar style, the place and the
 * focus. Window messages reach the framework through Act.
 */
#include "ui/win32/FormPeer.h"

#include <commctrl.h>

#include "platform/win32/WideText.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/win32/Win32Backend.h"

namespace tarvo::ui::win32 {

using platform::win32::Narrow;
using platform::win32::Widen;

FormPeer::FormPeer(Win32Backend& backend, Form& form) : Win32Peer(backend, form) {
  const Rect& r = form.bounds();
  CreateWindowExW(ExStyle(), kFormClass, Widen(form.caption()).c_str(), Style(), r.left, r.top,
                  r.width, r.height, backend.owner_window(), nullptr, backend.instance(), this);
  backend.RegisterForm(this);
  // The menu is built before the final ApplyBounds so that the window size counts the menu bar.
  BuildMenu();
  ApplyFont();
  ApplyBounds();
  if (form.accepts_files()) DragAcceptFiles(hwnd(), TRUE);
}

FormPeer::~FormPeer() {
  backend().UnregisterForm(this);
  FreeMenuIds();
  // The tooltip window is owned by this form and is destroyed explicitly; the backend forgets the
  // menu ids first so stale commands find no item.
  if (tooltip_ != nullptr) DestroyWindow(tooltip_);
  // The window takes its menu with it.
}

Form& FormPeer::form() const {
  return static_cast<Form&>(control());
}

DWORD FormPeer::Style() const {
  // Every style is WS_POPUP, never WS_CHILD; kNone has no caption and so no close box, and kSingle
  // falls through to the plain caption frame.
  switch (form().border_style()) {
    case BorderStyle::kNone:
      return WS_POPUP | WS_CLIPSIBLINGS;
    case BorderStyle::kDialog:
      return WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPSIBLINGS;
    case BorderStyle::kSingle:
      break;
  }
  return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
}

DWORD FormPeer::ExStyle() const {
  // WS_EX_CONTROLPARENT lets tab navigation descend into child containers such as panels and
  // pages.
  DWORD ex = WS_EX_CONTROLPARENT;
  if (form().border_style() == BorderStyle::kDialog) ex |= WS_EX_DLGMODALFRAME;
  if (form().tool_window()) ex |= WS_EX_TOOLWINDOW;
  return ex;
}

Color FormPeer::BackgroundColor() const {
  return form().color();
}

void FormPeer::ApplyBounds() {
  // The framework's width and height are the client area; the frame and menu bar go outside.
  const Rect r = backend().Scale(form().bounds());
  RECT rc{0, 0, r.width, r.height};
  // As an example, if the frame adds 3 pixels on each side and 23 for the caption, a 400 by 300
  // client becomes a 406 by 326 window.
  AdjustWindowRectEx(&rc, Style(), menu_ != nullptr, ExStyle());
  int left = r.left, top = r.top;
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  // Centring uses the primary screen's size and ignores the form's own left and top.
  if (form().position_kind() == FormPosition::kScreenCenter) {
    left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  SetWindowPos(hwnd(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormPeer::Update(Property property) {
  // A window that failed to be created ignores every property change.
  if (hwnd() == nullptr) return;
  switch (property) {
    case Property::kVisible:
      return;  // the framework shows and hides forms through the backend
    case Property::kMenu:
      BuildMenu();
      return;
    case Property::kAcceptFiles:
      DragAcceptFiles(hwnd(), form().accepts_files() ? TRUE : FALSE);
      return;
    default:
      Win32Peer::Update(property);
  }
}

void FormPeer::ApplyTaskbarStyle() {
  // Forms are owned windows, which have no taskbar button of their own; the main form gets one
  // unless the application or the form is a tool window. Changed only while hidden.
  Application& app = backend().app();
  LONG_PTR ex = GetWindowLongPtrW(hwnd(), GWL_EXSTYLE);
  // Both bits are cleared first, so at most one of them is set after this.
  ex &= ~(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW);
  if (form().tool_window() || app.tool_window()) {
    ex |= WS_EX_TOOLWINDOW;
  } else if (app.main_form() == &form()) {
    ex |= WS_EX_APPWINDOW;
  }
  SetWindowLongPtrW(hwnd(), GWL_EXSTYLE, ex);
  LONG_PTR owner_ex = GetWindowLongPtrW(backend().owner_window(), GWL_EXSTYLE);
  // The owner window's tool-window bit follows only the application's setting.
  owner_ex = app.tool_window() ? (owner_ex | WS_EX_TOOLWINDOW) : (owner_ex & ~WS_EX_TOOLWINDOW);
  SetWindowLongPtrW(backend().owner_window(), GWL_EXSTYLE, owner_ex);
}

void FormPeer::Show() {
  if (hwnd() == nullptr) return;
  // Only the first show places the window, so later shows keep wherever the user moved it.
  bool first = !shown_once_;
  if (first) {
    shown_once_ = true;
    ApplyTaskbarStyle();
    ApplyBounds();
  }
  ShowWindow(hwnd(), SW_SHOW);
  UpdateWindow(hwnd());
  if (first) FocusFirstControl();
}

void FormPeer::FocusFirstControl() {
  Control* control = form().FirstFocusControl();
  HWND first = control != nullptr ? Win32Backend::NativeWindow(*control) : nullptr;
  if (first == nullptr) first = GetNextDlgTabItem(hwnd(), nullptr, FALSE);
  // Focus is set only when this form is the active window, so showing an inactive form does not
  // take the focus from another.
  if (first != nullptr && GetActiveWindow() == hwnd()) SetFocus(first);
}

void FormPeer::FreeMenuIds() {
  for (int id : menu_ids_) backend().UnregisterMenuItem(id);
  menu_ids_.clear();
}

void FormPeer::BuildMenu() {
  FreeMenuIds();
  // The old menu stays attached until the new one replaces it, and is destroyed only after
  // SetMenu.
  HMENU old = menu_;
  menu_ = nullptr;
  if (MainMenu* menu = form().menu()) {
    menu_ = CreateMenu();
    // This is a std::function so the lambda can call itself for nested popups; separators and
    // popups get no command id, and only leaf items are registered.
    std::function<void(HMENU, MenuItem&)> append = [&](HMENU into, MenuItem& item) {
      std::wstring text = Widen(item.caption());
      if (item.is_separator()) {
        AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
      } else if (!item.items().empty()) {
        HMENU popup = CreatePopupMenu();
        for (MenuItem* child : item.items()) append(popup, *child);
        AppendMenuW(into, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), text.c_str());
      } else {
        int id = backend().RegisterMenuItem(&item);
        menu_ids_.push_back(id);
        AppendMenuW(into, MF_STRING | (item.checked() ? MF_CHECKED : MF_UNCHECKED),
                    static_cast<UINT_PTR>(id), text.c_str());
      }
    };
    for (MenuItem* item : menu->items()) append(menu_, *item);
  }
  // With no menu on the form, menu_ is null and SetMenu removes the bar.
  SetMenu(hwnd(), menu_);
  if (old != nullptr) DestroyMenu(old);
  DrawMenuBar(hwnd());
  ApplyBounds();  // the bar takes room outside the client area
}

void FormPeer::SetTool(HWND tool, const std::string& text) {
  if (tool == nullptr) return;
  if (tooltip_ == nullptr) {
    // An empty text with no tooltip window yet has nothing to remove.
    if (text.empty()) return;
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd(), nullptr,
                               backend().instance(), nullptr);
    // A maximum width switches the tooltip to multi-line text, wrapped at 600 pixels.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
  }
  std::wstring wide = Widen(text);
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  // The tool is identified by its window handle, and subclassing lets the tooltip see the tool's
  // mouse messages by itself.
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = hwnd();
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  // Asked without a text buffer: the tool's current text would be copied into it, and the old
  // text may be longer than the new one (a switch of language), overrunning it.
  info.lpszText = nullptr;
  // A nonzero reply means this tool was added before, which decides between updating, adding and
  // deleting.
  bool known = SendMessageW(tooltip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
  info.lpszText = wide.data();
  if (text.empty()) {
    if (known) SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  } else if (known) {
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  } else {
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
}

bool FormPeer::OnDpiChanged(int dpi, const RECT& suggested) {
  (void)suggested;  // the window keeps its designed place, at the new density
  // Returning true means the suggested rectangle is not applied.
  backend().SetDpi(dpi);
  return true;
}

bool FormPeer::OnClose() {
  Act([this] { form().Close(); });
  return true;  // never the default: it would destroy the window under the framework
}

bool FormPeer::OnQueryEndSession(LRESULT& result) {
  // Forms other than the main form leave the message to default handling.
  if (backend().app().main_form() != &form()) return false;
  // TRUE lets the session end; FALSE asks to keep it running.
  result = form().QueryEndSession() ? TRUE : FALSE;
  return true;
}

bool FormPeer::OnEndSession(bool ending) {
  if (backend().app().main_form() != &form()) return false;
  if (ending) {
    form().EndSession();
    // A sent message does not end GetMessage: wake the loop so it sees the application end.
    PostMessageW(hwnd(), WM_NULL, 0, 0);
  }
  return true;
}

void FormPeer::OnDropFiles(HDROP drop) {
  std::vector<std::string> paths;
  // Index 0xFFFFFFFF asks for the number of files; a null buffer asks for a path's length without
  // its terminator.
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    DragQueryFileW(drop, i, path.data(), length + 1);
    // The buffer had room for the terminator, which resize drops.
    path.resize(length);
    paths.push_back(Narrow(path));
  }
  // The drop handle is released before the framework handles the paths.
  DragFinish(drop);
  Act([this, &paths] { form().PerformDropFiles(paths); });
}

bool FormPeer::OnMenuCommand(int id) {
  MenuItem* item = backend().MenuItemById(id);
  // Ids the backend does not know are left to default handling.
  if (item == nullptr) return false;
  Act([item] { item->PerformClick(); });
  return true;
}

LRESULT FormPeer::OnGetDefaultId() {
  Button* button = form().DefaultButton();
  // The button's peer may not be a Win32 peer, in which case no default id is reported.
  auto* peer = button != nullptr ? dynamic_cast<Win32Peer*>(button->peer()) : nullptr;
  // A high word of DC_HASDEFID marks the low word as a valid control id; 0 means there is no
  // default button.
  return peer != nullptr ? MAKELRESULT(peer->id(), DC_HASDEFID) : 0;
}

}  // namespace tarvo::ui::win32
