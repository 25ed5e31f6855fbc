// The backend on real Win32 windows: every control on its native counterpart (common controls
// v6), the message loop with Windows timers, MessageBoxW, the common file-open dialog and a
// shell folder tree. Texts cross the boundary as UTF-16.
//
// All forms are owned by one hidden application window, as in the framework the programs were
// designed on: it receives the timers' ticks, carries the application title, and takes the
// tool-window style when the application asks for no taskbar button.
//
// Everything runs on the thread that made the backend; COM is initialised for that thread in a
// single-threaded apartment for as long as the backend lives.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "ui/Backend.h"
#include "ui/win32/GdiCache.h"

namespace tarvo::ui {

class Control;

namespace win32 {
class Win32Peer;
class FormPeer;
}  // namespace win32

class Win32Backend : public Backend {
 public:
  Win32Backend();
  ~Win32Backend() override;

  void Attach(Application& app) override;
  std::unique_ptr<Peer> CreatePeer(Control& control) override;
  void MenuChanged(Form& form, MenuItem& item) override;
  void ShowForm(Form& form) override;
  void HideForm(Form& form) override;
  void SendToBack(Form& form) override;
  void BringToFront(Form& form) override;
  void SetForeground(Form& form) override;
  void Run() override;
  void ProcessMessages() override;
  void Wait(int ms) override;
  void RunModal(Form& form) override;
  void TimerChanged(Timer& timer) override;
  void TimerRemoved(Timer& timer) override;
  void ShowMessageBox(MessageKind kind, const std::string& text,
                      const std::string& caption) override;
  bool RunOpenDialog(OpenDialog& dialog) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  // In designed pixels, like every length the framework hands the backend.
  Size ScreenSize() const override;
  void* NativeOwner() const override { return owner_; }
  void TitleChanged(const std::string& title) override;

  // ---- for the peers -----------------------------------------------------------------------
  Application& app() const { return *app_; }
  // The screen's density in dots per inch. The designs are laid out in pixels at 96; the peers
  // scale every designed length, font and picture by dpi / 96 (at 96 nothing changes).
  int dpi() const { return dpi_; }
  int Scale(int length) const { return MulDiv(length, dpi_, kDesignDpi); }
  // A designed rectangle on the screen: its edges are scaled, so controls that touch or stand
  // apart in the design still do (its size may differ from the scaled size by a pixel).
  Rect Scale(const Rect& designed) const;
  // The windows moved to a screen of another density: every form is laid out and drawn again.
  void SetDpi(int dpi);
  static constexpr int kDesignDpi = 96;
  win32::GdiCache& gdi() { return gdi_; }
  HINSTANCE instance() const { return instance_; }
  // The hidden window that owns every form.
  HWND owner_window() const { return owner_; }
  // Control identifiers, unique in the process, so a WM_COMMAND finds its control by number.
  int RegisterControl(win32::Win32Peer* peer);
  void UnregisterControl(int id);
  win32::Win32Peer* PeerById(int id) const;
  // Menu command identifiers.
  int RegisterMenuItem(MenuItem* item);
  void UnregisterMenuItem(int id);
  MenuItem* MenuItemById(int id) const;
  void RegisterForm(win32::FormPeer* form);
  void UnregisterForm(win32::FormPeer* form);

  // The window a message box or a common dialog should belong to: the active form of ours,
  // or none.
  HWND ActiveOwner() const;

  // The native window of a control (tests look at it), or nullptr before it is realized.
  static HWND NativeWindow(const Control& control);

 private:
  static LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void OnTimer(UINT_PTR id);
  // Gets and dispatches one message; false when the queue said WM_QUIT.
  bool PumpOne(bool wait);
  void DispatchOne(MSG& msg);
  win32::FormPeer* FormPeerOf(Form& form) const;

  Application* app_ = nullptr;
  int dpi_ = kDesignDpi;
  HINSTANCE instance_ = nullptr;
  HWND owner_ = nullptr;
  bool com_initialised_ = false;
  win32::GdiCache gdi_;
  int next_control_id_ = 100;
  std::map<int, win32::Win32Peer*> controls_;
  int next_menu_id_ = 0x8000;
  std::map<int, MenuItem*> menu_items_;
  std::vector<win32::FormPeer*> forms_;
  UINT_PTR next_timer_id_ = 1;
  std::map<UINT_PTR, Timer*> timers_;
};

// The Win32 backend, for MakeDefaultBackend on Windows.
std::unique_ptr<Backend> MakeWin32Backend();

}  // namespace tarvo::ui
