// What a window system gives the framework: peers for controls, the event loop, timers, modal
// dialogs and message boxes. One implementation per window system: headless/ (tests and
// programs built without one), win32/, qt/. The framework core keeps the event rules; a backend
// only shows things and reports the user's actions by calling the controls' Perform* methods
// through Application::Guarded.
#pragma once

#include <memory>
#include <string>

#include "ui/Types.h"

namespace tarvo::ui {

class Application;
class Control;
class Form;
class MenuItem;
class OpenDialog;
class Peer;
class Timer;

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once by the Application that owns this backend.
  virtual void Attach(Application& app) = 0;

  // A peer for `control` (its kind says which); called when its form is realized, parents
  // before children.
  virtual std::unique_ptr<Peer> CreatePeer(Control& control) = 0;
  // A menu item's caption or check mark changed.
  virtual void MenuChanged(Form& form, MenuItem& item) = 0;

  // Window operations.
  virtual void ShowForm(Form& form) = 0;
  virtual void HideForm(Form& form) = 0;
  virtual void SendToBack(Form& form) = 0;
  virtual void BringToFront(Form& form) = 0;
  virtual void SetForeground(Form& form) = 0;

  // The loop: runs until app.terminated().
  virtual void Run() = 0;
  virtual void ProcessMessages() = 0;
  virtual void Wait(int ms) = 0;
  // A modal show of `form`: returns when it is closed or has a modal result.
  virtual void RunModal(Form& form) = 0;

  // Timers: started or stopped whenever enabled, interval or the form's life changes.
  virtual void TimerChanged(Timer& timer) = 0;
  virtual void TimerRemoved(Timer& timer) = 0;

  virtual void ShowMessageBox(MessageKind kind, const std::string& text,
                              const std::string& caption) = 0;
  // A modal warning with Yes and No; true for Yes. A backend that cannot ask shows the text and
  // answers No, the answer that changes nothing.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) {
    ShowMessageBox(MessageKind::kWarning, text, caption);
    return false;
  }
  virtual bool RunOpenDialog(OpenDialog& dialog) = 0;

  virtual Size ScreenSize() const = 0;
  // The system's handle of the application's own window (Win32: the hidden owner window of the
  // forms), for a library that asks for its caller's window; nullptr where there is none.
  virtual void* NativeOwner() const { return nullptr; }
  virtual void TitleChanged(const std::string& title) { (void)title; }
  // The form is being destroyed (its controls and timers are gone already): forget it.
  virtual void FormDestroyed(Form& form) { (void)form; }
};

// The backend this build's programs use (picked by CMake: Win32, Qt, or headless in real time).
std::unique_ptr<Backend> MakeDefaultBackend();

}  // namespace tarvo::ui
