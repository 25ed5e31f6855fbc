// The native peer of one control on Win32: the window it is shown by, and the one place where
// Windows messages become the control's events. Every window of ours, of our own classes or a
// subclassed common control, has its messages unpacked by Win32Peer::Dispatch, which calls one
// On... method; parents pass the notifications of their child controls (WM_COMMAND, WM_NOTIFY,
// WM_CTLCOLOR*, scrolling) on to the child's peer, so each peer handles its own.
//
// Ownership: the control owns its peer; the peer owns its window and destroys it with itself.
// A user's action is reported by calling the control's Perform* method inside the application's
// guard; the framework then changes the state and tells the peer through Update.
#pragma once

#include <windows.h>
// After <windows.h>:
#include <shellapi.h>

#include <functional>
#include <string>

#include "ui/Control.h"

namespace tarvo::ui {
class Win32Backend;
}

namespace tarvo::ui::win32 {

class FormPeer;

class Win32Peer : public Peer {
 public:
  Win32Peer(Win32Backend& backend, Control& control);
  ~Win32Peer() override;
  Win32Peer(const Win32Peer&) = delete;
  Win32Peer& operator=(const Win32Peer&) = delete;

  HWND hwnd() const { return hwnd_; }
  Control& control() const { return control_; }
  Win32Backend& backend() const { return backend_; }
  int id() const { return id_; }
  // The window the control's children are placed in.
  virtual HWND ContainerHwnd() const { return hwnd_; }
  // The colour children that let their background through see here.
  virtual Color BackgroundColor() const;

  void Update(Property property) override;
  void RepaintNow() override;
  // Places and draws the control and its children again at the backend's density.
  void Rescale();

  // The peer whose window `hwnd` is, or nullptr.
  static Win32Peer* FromHwnd(HWND hwnd);
  // Our own window classes (forms, panels, pictures) have this window procedure; common
  // controls are subclassed to SubclassProc. Both unpack through Dispatch.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                       DWORD_PTR data);
  // Registers the classes of WindowProc once per process.
  static void RegisterClasses(HINSTANCE instance);
  static constexpr wchar_t kFormClass[] = L"TarvoForm";
  static constexpr wchar_t kPanelClass[] = L"TarvoPanel";
  static constexpr wchar_t kImageClass[] = L"TarvoImage";

  // Runs `action` as a user's action: inside the application's guard.
  void Act(const std::function<void()>& action);

 protected:
  // Creates the window as a child of the parent control's container, placed where the control's bounds say.
  void CreateChild(const wchar_t* window_class, DWORD style, DWORD ex_style);
  // Windows stacks a new child below its earlier siblings; in the designs a container drawn
  // later lies on top of the wider controls made before it (a frame beside long radio buttons).
  void RaiseAboveEarlierSiblings();
  // Sets the common state of a fresh window: font, visibility, enabled, hint.
  void ApplyInitialState();
  void Bind(HWND hwnd);

  // Handles one message; false lets the default procedure have it. A notification about a child
  // control goes to Reflect first; the window's own messages are unpacked into one On... call.
  bool Dispatch(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // Hands a notification about the child window `child` to the child's peer.
  bool Reflect(HWND child, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  // Messages on this window.
  virtual bool OnEraseBackground(HDC dc);
  virtual bool OnPaint() { return false; }
  virtual void OnSize() {}
  // WM_DPICHANGED: the window now lies on a screen of `dpi`; `suggested` is where Windows would
  // put it.
  virtual bool OnDpiChanged(int dpi, const RECT& suggested) {
    (void)dpi, (void)suggested;
    return false;
  }
  virtual bool OnClose() { return false; }
  // WM_QUERYENDSESSION (the answer: may the session end) and WM_ENDSESSION; false: not handled.
  virtual bool OnQueryEndSession(LRESULT& result) {
    (void)result;
    return false;
  }
  virtual bool OnEndSession(bool ending) {
    (void)ending;
    return false;
  }
  virtual void OnDropFiles(HDROP drop);
  virtual bool OnDoubleClick();
  virtual bool OnMenuCommand(int id) {
    (void)id;
    return false;
  }
  virtual LRESULT OnGetDefaultId() { return 0; }
  // A WM_COMMAND that comes from no control: a menu choice, or the default button pressed by the
  // dialog manager.
  bool OnOwnCommand(int id, int code);
  bool OnNcDestroy(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // Notifications of this control, sent to its parent and passed on here.
  virtual void OnCommand(WORD code) { (void)code; }
  virtual bool OnNotify(NMHDR* header, LRESULT& result) {
    (void)header, (void)result;
    return false;
  }
  virtual HBRUSH OnCtlColor(HDC dc);
  virtual void OnScroll(int code) { (void)code; }

  // Placement within the parent's container; labels that size themselves override it.
  virtual void ApplyBounds();
  // Places a control that shows a caption on one line by FitCaptionBounds: the caption's width
  // in the font really used plus `extra` pixels (a check mark, a frame's inset). With
  // `fit_height`, a control lower than its text or `min_height` grows upwards to it (the scaled
  // design may lose a pixel to rounding; the gap above a caption is never less than one).
  void ApplyBoundsFittingCaption(int extra, bool fit_height = false, int min_height = 0);
  virtual void ApplyFont();
  // The font the control draws with: its font, in a Western face while it shows only ASCII text
  // (paths, English captions), whose backslash is a backslash (LatinText).
  HFONT DrawingFont() const;
  virtual bool LatinText() const;
  void ApplyHint();
  // Fills the client area with the background; our own window classes erase with it.
  bool FillBackground(HDC dc);
  // The background of this control (its own colour, or its parent's where it lets that through).
  Color EffectiveBackground() const;
  FormPeer* OwnerForm() const;
  HWND ParentContainer() const;

  bool updating_ = false;    // set while a state change of ours makes the control notify
  bool latin_font_ = false;  // the font set last was DrawingFont's Western one

 private:
  void OnDestroyed();

  Win32Backend& backend_;
  Control& control_;
  HWND hwnd_ = nullptr;
  int id_ = 0;
  bool subclassed_ = false;
};

}  // namespace tarvo::ui::win32
