// The application object: title, help file, the message loop, and the one guard around every
// event handler. A program makes one, with the backend it runs on:
//
//   ui::Application app(ui::MakeDefaultBackend());
//   app.SetTitle("TARVO");
//   app.CreateForm<TMainF>();
//   app.Run();                     // until the main form closes
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "ui/Backend.h"
#include "ui/Form.h"
#include "ui/Types.h"

namespace tarvo::ui {

class Application {
 public:
  explicit Application(std::unique_ptr<Backend> backend);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Backend& backend() const { return *backend_; }

  const std::string& title() const { return title_; }
  void SetTitle(const std::string& title);
  const std::string& help_file() const { return help_file_; }
  void SetHelpFile(const std::string& help_file) { help_file_ = help_file; }
  // No taskbar button for the application's windows (the runner's bar).
  void SetToolWindow(bool on);
  bool tool_window() const { return tool_window_; }

  // Constructs a form owned by the application, realizes it, runs its creation event and shows
  // it when visible. The first form made this way is the main form.
  template <typename F, typename... Args>
  F& CreateForm(Args&&... args) {
    auto form = std::make_unique<F>(*this, std::forward<Args>(args)...);
    F& ref = *form;
    AdoptForm(std::move(form));
    return ref;
  }
  Form* main_form() const { return main_form_; }
  // Destroys a form made by CreateForm (a dialog made per use); not from inside its own
  // handlers. Destroying the main form terminates the application.
  void DestroyForm(Form& form);

  // Runs the message loop until Terminate (closing the main form terminates). Returns at once
  // when there is no main form.
  void Run();
  void Terminate();
  bool terminated() const { return terminated_; }
  // Delivers pending events (timer ticks included) and returns.
  void ProcessMessages();
  // Waits about `ms` milliseconds while delivering events.
  void Wait(int ms);

  // A modal message box with one OK button; timers keep running while it shows. The caption
  // defaults to the application title.
  void MessageBox(MessageKind kind, const std::string& text, const std::string& caption = {});
  // A modal warning with Yes and No buttons; true when the user chose Yes.
  bool AskYesNo(const std::string& text, const std::string& caption = {});

  // The guard: runs `handler`; an exception that escapes it is shown in an error message box
  // captioned with the title, and the program goes on. Backends dispatch every user action and
  // every timer tick through it.
  void Guarded(const std::function<void()>& handler);
  void ShowException(const std::exception& error);

  Size ScreenSize() const;
  // The backend's handle of the application window (Backend::NativeOwner).
  void* NativeOwner() const;

 private:
  void AdoptForm(std::unique_ptr<Form> form);

  std::unique_ptr<Backend> backend_;
  std::string title_;
  std::string help_file_;
  bool tool_window_ = false;
  bool terminated_ = false;
  Form* main_form_ = nullptr;
  std::vector<std::unique_ptr<Form>> forms_;
};

}  // namespace tarvo::ui
