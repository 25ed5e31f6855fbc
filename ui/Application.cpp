/*
 * Application owns the backend and every form made through CreateForm, and it passes loop, wait
 * and dialog calls on to the backend. The backend is attached in the constructor, so it may call
 * back into the application from then on. AdoptForm makes the first adopted form the main form,
 * then realizes, creates and perhaps shows each form. DestroyForm on the main form clears it and
 * sets terminated_, the flag the backend's Run loop watches.
 */
#include "ui/Application.h"

#include <algorithm>
#include <stdexcept>

namespace tarvo::ui {

Application::Application(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
  backend_->Attach(*this);
}

Application::~Application() {
  // Forms (and their timers) go before the backend that serves them, the last made first.
  terminated_ = true;
  main_form_ = nullptr;
  while (!forms_.empty()) forms_.pop_back();
}

void Application::SetTitle(const std::string& title) {
  title_ = title;
  backend_->TitleChanged(title_);
}

void Application::SetToolWindow(bool on) {
  tool_window_ = on;
}

void Application::AdoptForm(std::unique_ptr<Form> form) {
  Form& ref = *form;
  // Ownership moves into forms_ before Realize and DoCreate, so a form that throws there is still
  // destroyed with the application.
  forms_.push_back(std::move(form));
  if (main_form_ == nullptr) main_form_ = &ref;
  ref.Realize();
  ref.DoCreate();
  // A form that is hidden, closed during its create event, or created after Terminate is not
  // shown.
  if (ref.visible() && !ref.closed() && !terminated_) ref.ShowWindow();
}

void Application::DestroyForm(Form& form) {
  auto it = std::find_if(forms_.begin(), forms_.end(),
                         [&](const std::unique_ptr<Form>& f) { return f.get() == &form; });
  if (it == forms_.end()) throw std::invalid_argument("Form " + form.name() + " is not ours");
  if (main_form_ == &form) {
    main_form_ = nullptr;
    Terminate();
  }
  // The form is moved out and erased before reset, so its destructor runs once it is no longer in
  // forms_.
  std::unique_ptr<Form> doomed = std::move(*it);
  forms_.erase(it);
  doomed.reset();
}

void Application::Run() {
  if (main_form_ == nullptr) return;
  backend_->Run();
}

void Application::Terminate() {
  terminated_ = true;
}

void Application::ProcessMessages() {
  backend_->ProcessMessages();
}

void Application::Wait(int ms) {
  backend_->Wait(ms);
}

void Application::MessageBox(MessageKind kind, const std::string& text,
                             const std::string& caption) {
  // An empty caption falls back to the title current at this call.
  backend_->ShowMessageBox(kind, text, caption.empty() ? title_ : caption);
}

bool Application::AskYesNo(const std::string& text, const std::string& caption) {
  return backend_->AskYesNo(text, caption.empty() ? title_ : caption);
}

void Application::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    // Exceptions not derived from std::exception get a fixed text, so none escapes the handler's
    // guard.
    ShowException(std::runtime_error("Unknown error"));
  }
}

void Application::ShowException(const std::exception& error) {
  backend_->ShowMessageBox(MessageKind::kError, error.what(), title_);
}

void* Application::NativeOwner() const {
  return backend_->NativeOwner();
}

Size Application::ScreenSize() const {
  return backend_->ScreenSize();
}

}  // namespace tarvo::ui
