// The backend on Qt 6 Widgets, for Linux desktops. Each control gets a Qt widget placed in
// pixels where the form puts them (no layouts); the backend's event loops, timers, message boxes and file
// dialog are Qt's. Only this folder knows Qt: the programs reach it through MakeQtBackend (or
// MakeDefaultBackend, which picks it when a display is there).
//
// Loops: Run, RunModal and Wait each run a nested QEventLoop that ends when its condition holds
// (the application terminated; the modal form closed or has a result; the time is up). The
// conditions only change inside handlers, and every handler is dispatched by this backend, so it
// checks its loops after each dispatch.
//
// Timers tick re-entrantly: a tick delivered while a tick handler processes messages (or shows a
// modal box) runs the handler again inside the running one, as the framework promises.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/Backend.h"

class QEventLoop;
class QTimer;
class QWidget;

namespace tarvo::ui {

class Control;
class QtFormPeer;

class QtBackend : public Backend {
 public:
  // Makes the process's QApplication when there is none yet; needs a display (QtDisplayAvailable).
  QtBackend();
  ~QtBackend() override;

  Application& app() const { return *app_; }
  // Runs a user's action inside the application's guard, then ends the loops that are done.
  void Dispatch(const std::function<void()>& action);
  // The widget a control's peer goes into: its parent's container (a form's client area, a tab
  // page, a group box, a panel).
  QWidget* ParentWidgetFor(Control& control) const;

  // ---- Backend -------------------------------------------------------------------------------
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
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowMessageBox(MessageKind kind, const std::string& text,
                      const std::string& caption) override;
  bool RunOpenDialog(OpenDialog& dialog) override;
  Size ScreenSize() const override;
  void TitleChanged(const std::string& title) override;
  void FormDestroyed(Form& form) override;

  // The session manager's questions at log-off or shutdown (QGuiApplication's commit-data
  // request, then aboutToQuit), answered by the main form: CommitData is whether the session
  // may end (the close query's answer; false cancels the shutdown), SessionQuitting ends the
  // main form's session (Form::EndSession: no close event, nothing saved) when the application
  // quits after a commit it allowed.
  bool CommitData();
  void SessionQuitting();

 private:
  struct Loop {
    QEventLoop* loop;
    std::function<bool()> done;
  };
  // Runs a nested event loop until `done` holds (checked before it starts and after each
  // dispatch).
  void RunLoop(const std::function<bool()>& done);
  void CheckLoops();
  void Tick(Timer& timer);
  QtFormPeer* FormPeer(Form& form);

  Application* app_ = nullptr;
  bool session_end_allowed_ = false;
  QMetaObject::Connection session_connections_[2];
  std::vector<Loop> loops_;
  std::map<Timer*, QPointer<QTimer>> timers_;
};

// The Qt backend as the programs take it.
std::unique_ptr<Backend> MakeQtBackend();

}  // namespace tarvo::ui
