/*
 * Win32Peer ties a framework Control to a native window: it creates the window, pushes property
 * changes to it and turns the window's messages into framework calls. Windows of the framework's
 * own classes get their peer during WM_NCCREATE through lpCreateParams, while standard controls
 * are bound after creation and subclassed; in both cases the peer pointer is stored as a window
 * property, which FromHwnd reads back. Messages a parent receives on a child's behalf are
 * reflected to the child's peer, and the rest go to the peer's own virtual handlers. Each peer
 * registers with the backend for an id that also serves as its control id, and OnDestroyed cuts
 * the link so late messages fall to default processing.
 */
#include "ui/win32/Win32Peer.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/WideText.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/win32/FormPeer.h"
#include "ui/win32/Win32Backend.h"

namespace tarvo::ui::win32 {

using platform::win32::Narrow;
using platform::win32::Widen;

namespace {

// The name of the window property under which each bound window stores its peer.
constexpr wchar_t kPeerProperty[] = L"TarvoPeer";

// Controls whose default colour is the button face take their parent's colour instead, as
// labels, check boxes and frames do in the framework the programs were designed on.
bool FollowsParentColour(ControlKind kind) {
  switch (kind) {
    case ControlKind::kLabel:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
    case ControlKind::kGroupBox:
    case ControlKind::kImage:
      return true;
    default:
      return false;
  }
}

// Kinds whose default button-face colour is replaced by the system window colour in
// EffectiveBackground.
bool IsTextBox(ControlKind kind) {
  return kind == ControlKind::kEdit || kind == ControlKind::kListBox ||
         kind == ControlKind::kFolderTree;
}

// Only controls that take the keyboard are stops of the Tab key.
bool CanTakeFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::kLabel:
    case ControlKind::kGroupBox:
    case ControlKind::kPanel:
    case ControlKind::kTabSheet:
    case ControlKind::kImage:
      return false;
    default:
      return true;
  }
}

}  // namespace

Win32Peer::Win32Peer(Win32Backend& backend, Control& control)
    : backend_(backend), control_(control) {
  // The id becomes the child's control id in CreateChild and is looked up by PeerById in
  // OnOwnCommand.
  id_ = backend_.RegisterControl(this);
}

Win32Peer::~Win32Peer() {
  backend_.UnregisterControl(id_);
  if (hwnd_ != nullptr) {
    // The handle is copied because OnDestroyed clears hwnd_. Unbinding before DestroyWindow makes
    // the destruction messages find no peer, so they go to default processing.
    HWND hwnd = hwnd_;
    OnDestroyed();  // no message may reach this half-destroyed peer any more
    DestroyWindow(hwnd);
  }
}

Win32Peer* Win32Peer::FromHwnd(HWND hwnd) {
  return hwnd != nullptr ? static_cast<Win32Peer*>(GetPropW(hwnd, kPeerProperty)) : nullptr;
}

void Win32Peer::Bind(HWND hwnd) {
  hwnd_ = hwnd;
  SetPropW(hwnd, kPeerProperty, this);
}

// Returns early when already unbound, so the destructor and WM_NCDESTROY can both call it.
void Win32Peer::OnDestroyed() {
  if (hwnd_ == nullptr) return;
  if (subclassed_) RemoveWindowSubclass(hwnd_, SubclassProc, 0);
  RemovePropW(hwnd_, kPeerProperty);
  hwnd_ = nullptr;
}

void Win32Peer::RegisterClasses(HINSTANCE instance) {
  // The static flag limits registration to once per process. CS_DBLCLKS is needed for
  // WM_LBUTTONDBLCLK to reach OnDoubleClick.
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.style = CS_DBLCLKS;
  // Only the form class gets an icon: resource 1 of the module if present, else the standard
  // application icon.
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (wc.hIcon == nullptr) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);
  wc.hIcon = nullptr;
  wc.lpszClassName = kPanelClass;
  RegisterClassExW(&wc);
  wc.lpszClassName = kImageClass;
  RegisterClassExW(&wc);
}

LRESULT CALLBACK Win32Peer::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Binding here lets this message and all later ones reach Dispatch; any message that arrives
  // earlier finds no peer and goes to DefWindowProcW.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    static_cast<Win32Peer*>(create->lpCreateParams)->Bind(hwnd);
  }
  LRESULT result = 0;
  Win32Peer* peer = FromHwnd(hwnd);
  // Dispatch returning false leaves the message to default processing, even after a handler has
  // acted, as with WM_SIZE.
  if (peer != nullptr && peer->Dispatch(msg, wp, lp, result)) return result;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Win32Peer::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                         DWORD_PTR) {
  LRESULT result = 0;
  Win32Peer* peer = FromHwnd(hwnd);
  if (peer != nullptr && peer->Dispatch(msg, wp, lp, result)) return result;
  // Messages no peer handles go on to the control's own window procedure.
  return DefSubclassProc(hwnd, msg, wp, lp);
}

namespace {

// The child window a message is about when a parent receives it on the child's behalf: a
// control's WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR* and a scroll bar control's scrolling. nullptr for
// the window's own messages (a menu's WM_COMMAND, the scroll bars of the window itself).
HWND ReflectedFrom(UINT msg, LPARAM lp) {
  switch (msg) {
    case WM_NOTIFY:
      // For WM_COMMAND, menus and accelerators pass an lParam of zero, which yields nullptr and
      // keeps them as the window's own commands.
      return reinterpret_cast<NMHDR*>(lp)->hwndFrom;
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_HSCROLL:
    case WM_VSCROLL:
      return reinterpret_cast<HWND>(lp);
    default:
      return nullptr;
  }
}

}  // namespace

bool Win32Peer::Dispatch(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // A reflected message never reaches the switch below, even when no peer handles it.
  if (HWND child = ReflectedFrom(msg, lp)) return Reflect(child, msg, wp, lp, result);
  switch (msg) {
    case WM_COMMAND:
      return OnOwnCommand(LOWORD(wp), HIWORD(wp));
    case WM_ERASEBKGND:
      // Set before the handler, so a handler that returns true reports the background as erased.
      result = 1;
      return OnEraseBackground(reinterpret_cast<HDC>(wp));
    case WM_PAINT:
      return OnPaint();
    case WM_SIZE:
      OnSize();
      return false;
    case WM_DPICHANGED:
      // The high word is the new DPI, and lParam points to the suggested window rectangle.
      return OnDpiChanged(HIWORD(wp), *reinterpret_cast<RECT*>(lp));
    case WM_CLOSE:
      return OnClose();
    case WM_QUERYENDSESSION:
      return OnQueryEndSession(result);
    case WM_ENDSESSION:
      return OnEndSession(wp != FALSE);
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wp));
      return true;
    case WM_LBUTTONDBLCLK:
      return OnDoubleClick();
    case DM_GETDEFID:
      result = OnGetDefaultId();
      // Zero means there is no default button, and the request is left to default processing.
      return result != 0;
    case WM_NCDESTROY:
      return OnNcDestroy(msg, wp, lp, result);
    default:
      return false;
  }
}

bool Win32Peer::Reflect(HWND child, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  Win32Peer* peer = FromHwnd(child);
  switch (msg) {
    case WM_COMMAND:
      // A child without a peer (one being destroyed) has nothing to say.
      if (peer != nullptr) peer->OnCommand(HIWORD(wp));
      return true;
    case WM_NOTIFY:
      // A notification sent by this window itself is not reflected back to it and gets default
      // processing.
      return peer != nullptr && peer != this &&
             peer->OnNotify(reinterpret_cast<NMHDR*>(lp), result);
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (peer == nullptr) return false;
      peer->OnScroll(LOWORD(wp));
      return true;
    // Only the WM_CTLCOLOR* messages remain here, given what ReflectedFrom returns. A null brush
    // leaves default colours.
    default: {  // WM_CTLCOLOR*
      if (peer == nullptr) return false;
      HBRUSH brush = peer->OnCtlColor(reinterpret_cast<HDC>(wp));
      result = reinterpret_cast<LRESULT>(brush);
      return brush != nullptr;
    }
  }
}

bool Win32Peer::OnOwnCommand(int id, int code) {
  // The dialog manager pressing the default button (Enter) sends the button's identifier.
  if (Win32Peer* peer = backend_.PeerById(id); peer != nullptr && code <= 1) {
    peer->OnCommand(BN_CLICKED);
    return true;
  }
  return OnMenuCommand(id);
}

bool Win32Peer::OnNcDestroy(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Copies taken because OnDestroyed clears both fields. Unbound windows of the framework's
  // classes return false and end in DefWindowProcW.
  HWND hwnd = hwnd_;
  bool subclassed = subclassed_;
  OnDestroyed();
  if (subclassed) result = DefSubclassProc(hwnd, msg, wp, lp);
  return subclassed;
}

void Win32Peer::Act(const std::function<void()>& action) {
  // Every framework callback from a window message runs through the application's Guarded.
  backend_.app().Guarded(action);
}

FormPeer* Win32Peer::OwnerForm() const {
  return dynamic_cast<FormPeer*>(control_.form().peer());
}

HWND Win32Peer::ParentContainer() const {
  Control* parent = control_.parent();
  auto* peer = parent != nullptr ? dynamic_cast<Win32Peer*>(parent->peer()) : nullptr;
  // Controls without a parent peer are placed in the backend's owner window.
  return peer != nullptr ? peer->ContainerHwnd() : backend_.owner_window();
}

void Win32Peer::CreateChild(const wchar_t* window_class, DWORD style, DWORD ex_style) {
  const Rect r = backend_.Scale(control_.bounds());
  style |= WS_CHILD | WS_CLIPSIBLINGS;
  // WS_TABSTOP is set only when the control asks for it and its kind can take focus, which Update
  // keeps to as well.
  if (control_.tab_stop() && CanTakeFocus(control_.kind())) style |= WS_TABSTOP;
  // Only the framework's own classes receive this peer as lpCreateParams. Standard controls are
  // bound and subclassed afterwards, so their creation messages never reach Dispatch.
  bool own_class = window_class == kPanelClass || window_class == kImageClass;
  HWND hwnd = CreateWindowExW(ex_style, window_class, Widen(control_.caption()).c_str(), style,
                              r.left, r.top, r.width, r.height, ParentContainer(),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                              backend_.instance(), own_class ? this : nullptr);
  // On failure hwnd_ stays null, so Update, RepaintNow and Rescale then do nothing.
  if (hwnd == nullptr) return;
  if (!own_class) {
    Bind(hwnd);
    SetWindowSubclass(hwnd, SubclassProc, 0, 0);
    subclassed_ = true;
  }
  ApplyInitialState();
}

void Win32Peer::RaiseAboveEarlierSiblings() {
  if (hwnd_ != nullptr) {
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void Win32Peer::ApplyInitialState() {
  ApplyFont();
  ApplyBounds();
  EnableWindow(hwnd_, control_.enabled());
  ApplyHint();
  // SW_SHOWNA shows the window without activating it.
  if (control_.visible()) ShowWindow(hwnd_, SW_SHOWNA);
}

void Win32Peer::Update(Property property) {
  if (hwnd_ == nullptr) return;
  switch (property) {
    case Property::kBounds:
      ApplyBounds();
      break;
    case Property::kCaption: {
      // The font is chosen again only when the caption crosses between plain ASCII and other text,
      // for example from "Save" to "Sävé".
      if (LatinText() != latin_font_) ApplyFont();
      // updating_ is true only while the framework's own caption is being written to the window.
      updating_ = true;
      SetWindowTextW(hwnd_, Widen(control_.caption()).c_str());
      updating_ = false;
      break;
    }
    case Property::kVisible:
      ShowWindow(hwnd_, control_.visible() ? SW_SHOWNA : SW_HIDE);
      break;
    case Property::kEnabled:
      EnableWindow(hwnd_, control_.enabled());
      break;
    case Property::kHint:
      ApplyHint();
      break;
    case Property::kFont:
      ApplyFont();
      break;
    case Property::kColor:
    case Property::kTransparent:
      // Children are repainted too, because they can take this control's colour through
      // EffectiveBackground.
      RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      break;
    case Property::kTabStop: {
      if (!CanTakeFocus(control_.kind())) break;
      LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
      style = control_.tab_stop() ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
      SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
      break;
    }
    default:
      break;
  }
}

void Win32Peer::RepaintNow() {
  if (hwnd_ == nullptr) return;
  // RDW_UPDATENOW paints before returning instead of waiting for WM_PAINT.
  RedrawWindow(hwnd_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32Peer::Rescale() {
  if (hwnd_ == nullptr) return;
  ApplyFont();
  ApplyBounds();
  for (Control* child : control_.children()) {
    if (auto* peer = dynamic_cast<Win32Peer*>(child->peer())) peer->Rescale();
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Peer::ApplyBounds() {
  const Rect r = backend_.Scale(control_.bounds());
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Measures the caption in the drawing font. With fit_height, the height grows upward, limited by
// r.top: with top 4, height 13 and 16 needed, grow is 3, giving top 1 and height 16. With an empty
// caption, the scaled bounds are used unchanged.
void Win32Peer::ApplyBoundsFittingCaption(int extra, bool fit_height, int min_height) {
  Rect r = backend_.Scale(control_.bounds());
  const std::wstring text = Widen(control_.caption());
  if (!text.empty() && hwnd_ != nullptr) {
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, DrawingFont());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    if (fit_height) {
      const int needed = std::max<int>(min_height, metrics.tmHeight - metrics.tmInternalLeading);
      const int grow = std::min(needed - r.height, r.top);
      if (grow > 0) {
        r.top -= grow;
        r.height += grow;
      }
    }
    RECT parent{};
    // The parent's client width counts as 0 when it cannot be read.
    const int parent_width = GetClientRect(GetParent(hwnd_), &parent) ? parent.right : 0;
    r = FitCaptionBounds(r, size.cx + extra, parent_width);
  }
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// True when every byte is below 0x80, that is, plain ASCII; an empty caption counts as Latin.
bool Win32Peer::LatinText() const {
  for (char c : control_.caption()) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

HFONT Win32Peer::DrawingFont() const {
  return backend_.gdi().FontFor(control_.font(), LatinText());
}

void Win32Peer::ApplyFont() {
  // Records which font choice is applied, for Update to compare.
  latin_font_ = LatinText();
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(DrawingFont()), TRUE);
  // Children without a font of their own follow this one.
  for (Control* child : control_.children()) {
    if (child->has_own_font()) continue;
    if (auto* peer = dynamic_cast<Win32Peer*>(child->peer())) peer->ApplyFont();
  }
}

void Win32Peer::ApplyHint() {
  // Registers the hint with the owning form's tooltip. The hint is empty when show_hint is off,
  // and the form itself is never registered.
  if (FormPeer* form = OwnerForm(); form != nullptr && form != this) {
    form->SetTool(hwnd_, control_.show_hint() ? control_.hint() : std::string());
  }
}

Color Win32Peer::BackgroundColor() const {
  return EffectiveBackground();
}

Color Win32Peer::EffectiveBackground() const {
  Control* parent = control_.parent();
  auto* parent_peer = parent != nullptr ? dynamic_cast<Win32Peer*>(parent->peer()) : nullptr;
  // Transparent controls, and follower kinds left at button face, take the parent's colour up the
  // chain; a label at button face on a white panel draws white.
  if (parent_peer != nullptr && (control_.transparent() || (FollowsParentColour(control_.kind()) &&
                                                            control_.color() == kButtonFace))) {
    return parent_peer->BackgroundColor();
  }
  if (IsTextBox(control_.kind()) && control_.color() == kButtonFace) {
    return Color::Sys(Color::System::kWindow);
  }
  return control_.color();
}

bool Win32Peer::OnEraseBackground(HDC dc) {
  (void)dc;
  // The base class erases nothing and leaves erasing to default processing; FillBackground is
  // available to handlers that paint the effective colour.
  return false;
}

bool Win32Peer::FillBackground(HDC dc) {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  FillRect(dc, &rc, backend_.gdi().BrushFor(EffectiveBackground()));
  return true;
}

HBRUSH Win32Peer::OnCtlColor(HDC dc) {
  Color background = EffectiveBackground();
  // Text and background colours are set on the control's DC, and the returned brush, taken from
  // the backend's GDI cache, fills the rest.
  SetTextColor(dc, ToColorRef(control_.font().color));
  SetBkColor(dc, ToColorRef(background));
  return backend_.gdi().BrushFor(background);
}

void Win32Peer::OnDropFiles(HDROP drop) {
  // Releases the drop handle, which the base class otherwise ignores.
  DragFinish(drop);
}

bool Win32Peer::OnDoubleClick() {
  // A double-click reaches the framework only through Act's guard.
  Act([this] { control_.PerformDblClick(); });
  return true;
}

}  // namespace tarvo::ui::win32
