// A top-level window: the main window of a program or a modal dialog. A program's form class
// derives from Form, declares its controls as members and binds its handlers in its
// constructor. The framework calls the creation event after the whole object is built:
//
//   auto& main = app.CreateForm<TMainF>();   // constructs, realizes, runs on_create, shows
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/Controls.h"

namespace tarvo::ui {

class Form : public Control {
 public:
  explicit Form(Application& app, std::string name);
  ~Form() override;

  Application& app() const { return app_; }

  BorderStyle border_style() const { return border_style_; }
  void SetBorderStyle(BorderStyle style) { border_style_ = style; }
  FormPosition position_kind() const { return position_kind_; }
  void SetPositionKind(FormPosition kind) { position_kind_ = kind; }
  // The client area; bounds() is the window's outer placement (left/top of the window).
  Size client_size() const { return client_size_; }
  void SetClientSize(int width, int height);
  void SetClientWidth(int width) { SetClientSize(width, client_size_.height); }
  // No taskbar button (a tool window).
  bool tool_window() const { return tool_window_; }
  void SetToolWindow(bool on) { tool_window_ = on; }
  // Files dropped from the desktop arrive at on_drop_files when on.
  bool accepts_files() const { return accepts_files_; }
  void SetAcceptFiles(bool on);

  MainMenu* menu() const { return menu_; }
  void SetMenu(MainMenu* menu);

  // Events.
  NotifyEvent on_create;
  std::function<void(Control& sender, bool& can_close)> on_close_query;
  std::function<void(Control& sender, CloseAction& action)> on_close;
  std::function<void(const std::vector<std::string>& paths)> on_drop_files;

  // Shows the window (non-modal).
  void ShowWindow();
  // Runs the close query; when it allows, the close event (its action starts as kHide; kNone
  // keeps the form open), then hides the form. Closing the application's main form ends the
  // message loop. In a modal show, ends it with kCancel unless a result is set already.
  void Close();
  bool closed() const { return closed_; }
  // Modal show: returns when the form closes or its modal result is set. A result set by a
  // button (or SetModalResult) still runs the close query and event; when they refuse, the form
  // stays up. Timers keep running meanwhile.
  ModalResult ShowModal();
  ModalResult modal_result() const { return modal_result_; }
  void SetModalResult(ModalResult result);

  // Z-order: to the bottom without moving, sizing or activating; to the top, activating it.
  void SendToBack();
  void BringToFront();
  // Brings the window to the foreground (the user's attention).
  void SetForeground();

  // Creates the backend peers of the form and every control on it (once). CreateForm and
  // ShowModal call it; forms made otherwise call it before showing.
  void Realize();
  bool realized() const { return realized_; }
  // Runs on_create inside the guard (an error is shown; the form still comes up).
  void DoCreate();

  // The control that takes the keyboard focus when the window first shows: the first tab stop in
  // tab order, depth first, that is visible and enabled (of a page control only its active page
  // counts). nullptr when there is none. Every backend focuses it on the first show.
  Control* FirstFocusControl();
  // The button Enter presses: the first default button, depth first, that a user could reach
  // (Control::CanAct). nullptr when there is none. Every backend asks it when Enter is pressed.
  Button* DefaultButton();

  // The user's session ends (log-off, shutdown), as the window system tells. First it asks:
  // QueryEndSession runs the close query inside the guard, as a close would, and returns its
  // answer (false, also when the query throws, keeps the session going). When the session then
  // really ends, EndSession ends the application if this is its main form, without the close
  // event: a session that ends is not a close, so nothing a close would save is saved (the
  // settings program writes nothing then). The window system ends the process soon after.
  // Nothing happens for a form that has closed already.
  bool QueryEndSession();
  void EndSession();

  // A user's drop of files on the window (ignored unless it accepts files).
  void PerformDropFiles(const std::vector<std::string>& paths);
  bool in_modal() const { return in_modal_; }
  // Timers owned by this form.
  const std::vector<Timer*>& timers() const { return timers_; }

 protected:
  // Keeps the client size in step with the bounds (the headless model has no frame; real
  // backends add theirs outside) and shows or hides the window with its visibility.
  void OnChanged(Property property) override;

 private:
  friend class Timer;
  // The close query and the close event; true when the form may go.
  bool RunCloseHandlers();
  Application& app_;
  BorderStyle border_style_ = BorderStyle::kSingle;
  FormPosition position_kind_ = FormPosition::kDesigned;
  Size client_size_;
  bool tool_window_ = false;
  bool accepts_files_ = false;
  MainMenu* menu_ = nullptr;
  bool closed_ = false;
  bool realized_ = false;
  bool in_modal_ = false;
  ModalResult modal_result_ = ModalResult::kNone;
  std::vector<Timer*> timers_;
};

}  // namespace tarvo::ui
