/*
 * Implements the framework's backend on Win32. Attach sets up COM, the common controls, the screen
 * density and a hidden owner window whose procedure routes WM_TIMER ticks back here through the
 * pointer kept in its GWLP_USERDATA. CreatePeer builds a native peer per control kind; the peers
 * then register their control identifiers, menu identifiers and forms in the maps kept here, so a
 * WM_COMMAND or a dialog's owner can be traced back to a framework object. Run, ProcessMessages,
 * Wait and RunModal all pull messages through PumpOne, which hands each to DispatchOne. Message
 * boxes and the open dialog belong to whatever window ActiveOwner finds.
 */
#include "ui/win32/Win32Backend.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>

#include <algorithm>

#include "platform/win32/WideText.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/win32/ControlPeers.h"
#include "ui/win32/FormPeer.h"
#include "ui/win32/ShellFolderTree.h"

namespace tarvo::ui {

using platform::win32::Narrow;
using platform::win32::Widen;
using win32::FormPeer;
using win32::Win32Peer;

namespace {

// Window class of the hidden owner window; Attach registers it and creates the window from it.
constexpr wchar_t kOwnerClass[] = L"TarvoApplication";

// "ALL files (*.*)|*.*" → the double-NUL list of description and pattern the dialog takes.
std::wstring FilterList(const std::string& filter) {
  std::wstring list = Widen(filter);
  std::replace(list.begin(), list.end(), L'|', L'\0');
  // Replacing each '|' ends every description and pattern but the last; these two NULs end the
  // last pattern and then the list, e.g. "ALL files (*.*)|*.*" becomes "ALL files (*.*)\0*.*\0\0".
  list.push_back(L'\0');
  list.push_back(L'\0');
  return list;
}

}  // namespace

Win32Backend::Win32Backend() = default;

Win32Backend::~Win32Backend() {
  // Timers are killed while the owner window still exists, since they were set on it; the window
  // goes next and COM last, the reverse of Attach.
  for (auto& [id, timer] : timers_) KillTimer(owner_, id);
  if (owner_ != nullptr) DestroyWindow(owner_);
  if (com_initialised_) CoUninitialize();
}

void Win32Backend::Attach(Application& app) {
  app_ = &app;
  instance_ = GetModuleHandleW(nullptr);
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  com_initialised_ = SUCCEEDED(com);  // S_FALSE too: every success is paired with an uninit
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES |
                                                     ICC_TAB_CLASSES | ICC_UPDOWN_CLASS |
                                                     ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  // Must precede the creation of any peer window, which uses these classes.
  Win32Peer::RegisterClasses(instance_);
  // The manifest makes the process aware of the screen's density, so this is the real one.
  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A failed query gives 0; falling back to 96 keeps Scale's MulDiv from dividing by zero in
  // ScreenSize.
  if (dpi_ <= 0) dpi_ = kDesignDpi;
  gdi_.SetDpi(dpi_);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = instance_;
  wc.lpszClassName = kOwnerClass;
  RegisterClassExW(&wc);
  // Zero-sized and never shown: it only owns the forms, receives timer ticks and carries the
  // title.
  owner_ = CreateWindowExW(0, kOwnerClass, Widen(app.title()).c_str(), WS_POPUP, 0, 0, 0, 0,
                           nullptr, nullptr, instance_, nullptr);
  // Set after creation, so messages sent during CreateWindowExW find a null pointer, and OwnerProc
  // then falls back to DefWindowProcW.
  SetWindowLongPtrW(owner_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LRESULT CALLBACK Win32Backend::OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_TIMER && self != nullptr) {
    self->OnTimer(wp);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

std::unique_ptr<Peer> Win32Backend::CreatePeer(Control& control) {
  using namespace win32;
  switch (control.kind()) {
    case ControlKind::kForm:
      return std::make_unique<FormPeer>(*this, static_cast<Form&>(control));
    case ControlKind::kLabel:
      return std::make_unique<LabelPeer>(*this, static_cast<Label&>(control));
    case ControlKind::kButton:
      return std::make_unique<ButtonPeer>(*this, static_cast<Button&>(control));
    case ControlKind::kEdit:
      return std::make_unique<EditPeer>(*this, static_cast<Edit&>(control));
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
      // Check boxes and radio buttons share one peer, handed the Control base rather than a
      // derived type.
      return std::make_unique<CheckPeer>(*this, control);
    case ControlKind::kGroupBox:
      return std::make_unique<GroupBoxPeer>(*this, static_cast<GroupBox&>(control));
    case ControlKind::kPanel:
      return std::make_unique<PanelPeer>(*this, static_cast<Panel&>(control));
    case ControlKind::kListBox:
      return std::make_unique<ListBoxPeer>(*this, static_cast<ListBox&>(control));
    case ControlKind::kPageControl:
      return std::make_unique<PageControlPeer>(*this, static_cast<PageControl&>(control));
    case ControlKind::kTabSheet:
      return std::make_unique<TabSheetPeer>(*this, static_cast<TabSheet&>(control));
    case ControlKind::kUpDown:
      return std::make_unique<UpDownPeer>(*this, static_cast<UpDown&>(control));
    case ControlKind::kScrollBar:
      return std::make_unique<ScrollBarPeer>(*this, static_cast<ScrollBar&>(control));
    case ControlKind::kImage:
      return std::make_unique<ImagePeer>(*this, static_cast<Image&>(control));
    case ControlKind::kFolderTree:
      return std::make_unique<ShellFolderTree>(*this, static_cast<FolderTree&>(control));
  }
  // Reached only for a kind the switch lacks; the caller gets no peer.
  return nullptr;
}

HWND Win32Backend::NativeWindow(const Control& control) {
  if (auto* peer = dynamic_cast<Win32Peer*>(control.peer())) return peer->hwnd();
  // The folder tree peer is not itself a Win32Peer (its window belongs to its inner View), so the
  // first cast fails for it and it is asked for the View's window.
  if (auto* tree = dynamic_cast<win32::ShellFolderTree*>(control.peer())) return tree->hwnd();
  return nullptr;
}

FormPeer* Win32Backend::FormPeerOf(Form& form) const {
  return dynamic_cast<FormPeer*>(form.peer());
}

void Win32Backend::MenuChanged(Form& form, MenuItem&) {
  if (FormPeer* peer = FormPeerOf(form)) peer->BuildMenu();
}

// ---- registries ---------------------------------------------------------------------------------

int Win32Backend::RegisterControl(Win32Peer* peer) {
  int id = next_control_id_++;
  // Control identifiers run from 100 up to 0x7FFE and then start again at 100, staying below the
  // menu identifiers' 0x8000.
  if (next_control_id_ >= 0x7FFF) next_control_id_ = 100;  // below the menu identifiers
  controls_[id] = peer;
  return id;
}

void Win32Backend::UnregisterControl(int id) {
  controls_.erase(id);
}

Win32Peer* Win32Backend::PeerById(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

int Win32Backend::RegisterMenuItem(MenuItem* item) {
  int id = next_menu_id_++;
  // Menu identifiers stay within 0x8000..0xFFF0, so they fit the low word of WM_COMMAND's wParam
  // and never meet control identifiers.
  if (next_menu_id_ > 0xFFF0) next_menu_id_ = 0x8000;
  menu_items_[id] = item;
  return id;
}

void Win32Backend::UnregisterMenuItem(int id) {
  menu_items_.erase(id);
}

MenuItem* Win32Backend::MenuItemById(int id) const {
  auto it = menu_items_.find(id);
  return it == menu_items_.end() ? nullptr : it->second;
}

void Win32Backend::RegisterForm(FormPeer* form) {
  forms_.push_back(form);
}

void Win32Backend::UnregisterForm(FormPeer* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

HWND Win32Backend::ActiveOwner() const {
  HWND active = GetActiveWindow();
  for (FormPeer* form : forms_) {
    // Returns the active window only when it is one of our forms; a foreign or null active window
    // falls through.
    if (form->hwnd() == active && active != nullptr) return active;
  }
  // No form of ours is active (the runner's bar stays inactive): the topmost visible one.
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    if ((*it)->hwnd() != nullptr && IsWindowVisible((*it)->hwnd()) &&
        IsWindowEnabled((*it)->hwnd())) {
      return (*it)->hwnd();
    }
  }
  return nullptr;
}

// ---- window operations ----------------------------------------------------------------------

void Win32Backend::ShowForm(Form& form) {
  if (FormPeer* peer = FormPeerOf(form)) peer->Show();
}

void Win32Backend::HideForm(Form& form) {
  if (FormPeer* peer = FormPeerOf(form); peer != nullptr && peer->hwnd() != nullptr) {
    ShowWindow(peer->hwnd(), SW_HIDE);
  }
}

void Win32Backend::SendToBack(Form& form) {
  if (FormPeer* peer = FormPeerOf(form); peer != nullptr && peer->hwnd() != nullptr) {
    SetWindowPos(peer->hwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void Win32Backend::BringToFront(Form& form) {
  if (FormPeer* peer = FormPeerOf(form); peer != nullptr && peer->hwnd() != nullptr) {
    BringWindowToTop(peer->hwnd());  // to the top of the z-order, activating it
  }
}

void Win32Backend::SetForeground(Form& form) {
  if (FormPeer* peer = FormPeerOf(form); peer != nullptr && peer->hwnd() != nullptr) {
    SetForegroundWindow(peer->hwnd());
  }
}

void Win32Backend::TitleChanged(const std::string& title) {
  if (owner_ != nullptr) SetWindowTextW(owner_, Widen(title).c_str());
}

Size Win32Backend::ScreenSize() const {
  // Physical pixels back to designed ones: at 144 dpi a 1920-pixel-wide screen reports 1920 * 96 /
  // 144 = 1280.
  return Size{MulDiv(GetSystemMetrics(SM_CXSCREEN), kDesignDpi, dpi_),
              MulDiv(GetSystemMetrics(SM_CYSCREEN), kDesignDpi, dpi_)};
}

Rect Win32Backend::Scale(const Rect& designed) const {
  const int left = Scale(designed.left), top = Scale(designed.top);
  // Right and bottom edges are scaled, not the size: at 100 dpi, left 11 and width 11 give left 11
  // and right MulDiv(22, 100, 96) = 23, so width 12 while Scale(11) is 11, and a neighbour
  // designed at 22 still starts at 23.
  return Rect{left, top, Scale(designed.left + designed.width) - left,
              Scale(designed.top + designed.height) - top};
}

void Win32Backend::SetDpi(int dpi) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  gdi_.SetDpi(dpi);
  // Iterates a copy, so the loop stays valid should a form register or unregister while rescaling.
  for (FormPeer* form : std::vector<FormPeer*>(forms_)) form->Rescale();
}

// ---- the loop ---------------------------------------------------------------------------------

void Win32Backend::DispatchOne(MSG& msg) {
  // The dialog manager gives forms Tab between controls and Enter for the default button;
  // everything else (menu mnemonics, arrows in lists) goes its usual way.
  if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) &&
      (msg.wParam == VK_TAB || msg.wParam == VK_RETURN)) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    // Only windows of our peers go to the dialog manager; any other root gets Tab and Enter as
    // ordinary keys.
    if (Win32Peer::FromHwnd(root) != nullptr && IsDialogMessageW(root, &msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool Win32Backend::PumpOne(bool wait) {
  MSG msg;
  if (wait) {
    // GetMessageW returns 0 on WM_QUIT and -1 on error; both end the pump.
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
  } else if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    return false;
  } else if (msg.message == WM_QUIT) {
    // A peeked WM_QUIT has been removed from the queue; posting it again lets Run's GetMessageW
    // see it and stop.
    PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the outer loop
    return false;
  }
  DispatchOne(msg);
  return true;
}

void Win32Backend::Run() {
  while (!app_->terminated()) {
    if (!PumpOne(true)) break;
  }
}

void Win32Backend::ProcessMessages() {
  while (PumpOne(false)) {
  }
}

void Win32Backend::Wait(int ms) {
  // A negative wait is taken as 0: pending messages are processed once and the call returns.
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(ms, 0));
  for (;;) {
    ProcessMessages();
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    // Sleeps until any input arrives or the rest of the time has passed; the loop then processes
    // what came and checks the deadline again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

void Win32Backend::RunModal(Form& form) {
  FormPeer* peer = FormPeerOf(form);
  // A form without a window returns at once, without a modal loop.
  if (peer == nullptr || peer->hwnd() == nullptr) return;
  // The other forms take no input while the modal one is up.
  std::vector<HWND> disabled;
  for (FormPeer* other : forms_) {
    if (other != peer && other->hwnd() != nullptr && IsWindowEnabled(other->hwnd())) {
      EnableWindow(other->hwnd(), FALSE);
      // Only windows disabled here are remembered, so forms that were already disabled stay so
      // afterwards.
      disabled.push_back(other->hwnd());
    }
  }
  HWND previous = GetActiveWindow();
  peer->Show();
  SetActiveWindow(peer->hwnd());
  // Ends when the form closes, sets a modal result, the application terminates or WM_QUIT arrives.
  while (!form.closed() && form.modal_result() == ModalResult::kNone && !app_->terminated()) {
    if (!PumpOne(true)) break;
  }
  for (HWND hwnd : disabled) {
    // A disabled form may have been destroyed while the modal form was up.
    if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
  }
  if (previous != nullptr && IsWindow(previous)) SetActiveWindow(previous);
}

// ---- timers -----------------------------------------------------------------------------------

void Win32Backend::TimerChanged(Timer& timer) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const auto& entry) { return entry.second == &timer; });
  // A timer already known keeps its identifier; a new one takes the next, and identifiers only
  // ever increase.
  UINT_PTR id = it != timers_.end() ? it->first : next_timer_id_++;
  timers_[id] = &timer;
  if (timer.enabled() && timer.interval() > 0) {
    // Calling SetTimer with an existing identifier replaces that timer, so every change of
    // interval starts a full interval.
    SetTimer(owner_, id, static_cast<UINT>(timer.interval()), nullptr);  // restarts the interval
  } else {
    // A disabled timer keeps its map entry and identifier, ready for re-enabling.
    KillTimer(owner_, id);
  }
}

void Win32Backend::TimerRemoved(Timer& timer) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second == &timer) {
      KillTimer(owner_, it->first);
      timers_.erase(it);
      return;
    }
  }
}

void Win32Backend::OnTimer(UINT_PTR id) {
  auto it = timers_.find(id);
  // Drops ticks for timers removed after the tick was queued, and every tick once the application
  // terminates.
  if (it == timers_.end() || app_->terminated()) return;
  Timer* timer = it->second;
  if (!timer->enabled()) return;
  // Windows keeps the timer running meanwhile: a handler that processes messages gets the
  // next ticks inside itself, as the framework promises.
  timer->Fire();
}

// ---- dialogs ----------------------------------------------------------------------------------

namespace {

// One of the program's message boxes, owned by `owner` (task-modal when there is none). The
// caller's `flags` name the buttons and the icon; returns the button that closed it.
// MessageBoxW runs its own loop, which goes on dispatching the timers' ticks.
int RunMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  flags |= MB_SETFOREGROUND;
  // Without an owner, MB_TASKMODAL disables the thread's top-level windows while the box is up.
  if (owner == nullptr) flags |= MB_TASKMODAL;
  return MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), flags);
}

}  // namespace

void Win32Backend::ShowMessageBox(MessageKind kind, const std::string& text,
                                  const std::string& caption) {
  UINT flags = MB_OK;
  switch (kind) {
    case MessageKind::kError:
      flags |= MB_ICONERROR;
      break;
    case MessageKind::kWarning:
      flags |= MB_ICONWARNING;
      break;
    case MessageKind::kPlain:
      break;
  }
  // Which button closed the box is not reported, since MB_OK offers only one.
  RunMessageBox(ActiveOwner(), text, caption, flags);
}

bool Win32Backend::AskYesNo(const std::string& text, const std::string& caption) {
  // Anything but Yes, including closing the box, counts as no.
  return RunMessageBox(ActiveOwner(), text, caption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

bool Win32Backend::RunOpenDialog(OpenDialog& dialog) {
  constexpr DWORD kBufferChars = 8192;
  std::wstring buffer(kBufferChars, L'\0');
  std::wstring initial = Widen(dialog.file_name);
  // An initial name longer than the buffer is left out, so the dialog starts empty and the buffer
  // keeps its closing NUL.
  if (initial.size() < kBufferChars) std::copy(initial.begin(), initial.end(), buffer.begin());
  std::wstring filter = FilterList(dialog.filter);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = ActiveOwner();
  // An empty filter passes no filter at all rather than a list of only NULs.
  ofn.lpstrFilter = dialog.filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = kBufferChars;
  ofn.Flags = OFN_EXPLORER | OFN_NOTESTFILECREATE;
  if (dialog.allow_multi_select) ofn.Flags |= OFN_ALLOWMULTISELECT;
  if (dialog.file_must_exist) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (dialog.path_must_exist) ofn.Flags |= OFN_PATHMUSTEXIST;
  if (dialog.hide_read_only) ofn.Flags |= OFN_HIDEREADONLY;
  // Cancel and failure both return false and leave the dialog's result as it was.
  if (!GetOpenFileNameW(&ofn)) return false;
  // One name: the full path. Several: the folder, then each name, NUL-separated.
  std::vector<std::wstring> parts;
  // Stops at the empty string that ends the list, e.g. "C:\DIR\0A.TXT\0B.TXT\0\0" gives C:\DIR,
  // A.TXT and B.TXT, which become C:\DIR\A.TXT and C:\DIR\B.TXT.
  for (const wchar_t* p = buffer.c_str(); *p != L'\0'; p += wcslen(p) + 1) parts.emplace_back(p);
  std::vector<std::string> files;
  if (parts.size() == 1) {
    files.push_back(Narrow(parts.front()));
  } else {
    std::wstring folder = parts.front();
    // A folder that already ends in a backslash, such as "C:\", gets no second one.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    for (size_t i = 1; i < parts.size(); ++i) files.push_back(Narrow(folder + parts[i]));
  }
  dialog.SetResult(std::move(files));
  return true;
}

std::unique_ptr<Backend> MakeWin32Backend() {
  return std::make_unique<Win32Backend>();
}

}  // namespace tarvo::ui
