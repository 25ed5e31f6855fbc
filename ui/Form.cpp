/*
 * Implements the top-level window. Visibility, menu and file-drop changes become backend calls,
 * and Close runs the close query and then the close event before it hides the form. ShowModal
 * calls the backend's RunModal until the form closes, a set result is accepted or the application
 * terminates. Realize creates backend peers for the form and every control beneath it, once; show,
 * hide and menu updates that come from changes are sent only after that. The close, modal and
 * session paths share closed_, in_modal_ and modal_result_, and closing the main form terminates
 * the application.
 */
#include "ui/Form.h"

#include "ui/Application.h"

namespace tarvo::ui {

Form::Form(Application& app, std::string name)
    : Control(nullptr, ControlKind::kForm, std::move(name)), app_(app) {}

Form::~Form() {
  app_.backend().FormDestroyed(*this);
}

void Form::SetClientSize(int width, int height) {
  client_size_ = Size{width, height};
  SetSize(width, height);
}

void Form::SetAcceptFiles(bool on) {
  if (on == accepts_files_) return;
  accepts_files_ = on;
  Changed(Property::kAcceptFiles);
}

void Form::SetMenu(MainMenu* menu) {
  menu_ = menu;
  if (menu_ != nullptr) {
    for (MenuItem* item : menu_->AllItems()) {
      // Only the items present at this call get an observer. It forwards their changes to the
      // backend once the form is realized and drops them before that.
      item->SetObserver([this](MenuItem& changed) {
        if (realized_) app_.backend().MenuChanged(*this, changed);
      });
    }
  }
  Changed(Property::kMenu);
}

void Form::OnChanged(Property property) {
  if (property == Property::kBounds) {
    client_size_ = Size{width(), height()};
  } else if (property == Property::kVisible && realized_) {
    if (visible()) {
      app_.backend().ShowForm(*this);
    } else {
      app_.backend().HideForm(*this);
    }
  }
}

void Form::ShowWindow() {
  Realize();
  closed_ = false;
  if (visible()) {
    app_.backend().ShowForm(*this);  // again: brings a shown window back up
  } else {
    SetVisible(true);
  }
}

bool Form::RunCloseHandlers() {
  // Both start permissive: with no handlers the query allows and the action stays kHide. kFree
  // also lets the form go.
  bool can_close = true;
  if (on_close_query) on_close_query(*this, can_close);
  if (!can_close) return false;
  CloseAction action = CloseAction::kHide;
  if (on_close) on_close(*this, action);
  return action != CloseAction::kNone;
}

// kFree hides like kHide: forms belong to the application (or to the code that made them),
// which destroys them; the main form's close ends the program either way.
void Form::Close() {
  if (!RunCloseHandlers()) return;
  closed_ = true;
  // A result that is already set, such as kOk from a button, is kept.
  if (in_modal_ && modal_result_ == ModalResult::kNone) modal_result_ = ModalResult::kCancel;
  SetVisible(false);
  if (app_.main_form() == this) app_.Terminate();
}

ModalResult Form::ShowModal() {
  Realize();
  modal_result_ = ModalResult::kNone;
  closed_ = false;
  in_modal_ = true;
  // The guard's destructor clears in_modal_ and hides the form on every way out of ShowModal,
  // including an exception from RunModal.
  struct ModalScope {
    Form& form;
    ~ModalScope() {
      form.in_modal_ = false;
      form.SetVisible(false);
    }
  } scope{*this};
  if (visible()) {
    app_.backend().ShowForm(*this);
  } else {
    SetVisible(true);
  }
  while (!closed_ && !app_.terminated()) {
    app_.backend().RunModal(*this);
    // A closed form or a terminated application ends the loop; with no result yet, another
    // RunModal pass runs.
    if (closed_ || app_.terminated() || modal_result_ == ModalResult::kNone) continue;
    // A result set by a button closes the form the way its close box would.
    if (RunCloseHandlers()) {
      closed_ = true;
    } else {
      // When the handlers refuse, the result is dropped so that the form waits for a new one.
      modal_result_ = ModalResult::kNone;
    }
  }
  if (modal_result_ == ModalResult::kNone) modal_result_ = ModalResult::kCancel;
  return modal_result_;
}

void Form::SetModalResult(ModalResult result) {
  modal_result_ = result;
}

void Form::SendToBack() {
  app_.backend().SendToBack(*this);
}
void Form::BringToFront() {
  app_.backend().BringToFront(*this);
}
void Form::SetForeground() {
  app_.backend().SetForeground(*this);
}

namespace {
void RealizeTree(Backend& backend, Control& control) {
  control.AttachPeer(backend.CreatePeer(control));
  // Copy: a peer may not add children, but the list must not change under the loop anyway.
  const std::vector<Control*> children = control.children();
  for (Control* child : children) RealizeTree(backend, *child);
}
}  // namespace

void Form::Realize() {
  if (realized_) return;
  realized_ = true;
  RealizeTree(app_.backend(), *this);
}

void Form::DoCreate() {
  app_.Guarded([this] { Raise(on_create); });
}

namespace {
// A child that is a tab stop is returned without searching inside it. Any other visible, enabled
// child is searched, and a page control only through its active page.
Control* FirstTabStop(Control& control) {
  for (Control* child : control.children()) {
    if (!child->visible() || !child->enabled()) continue;
    if (child->tab_stop()) return child;
    if (child->kind() == ControlKind::kPageControl) {
      TabSheet* page = static_cast<PageControl*>(child)->active_page();
      if (page == nullptr || !page->enabled()) continue;
      if (Control* found = FirstTabStop(*page)) return found;
      continue;
    }
    if (Control* found = FirstTabStop(*child)) return found;
  }
  return nullptr;
}
}  // namespace

Control* Form::FirstFocusControl() {
  return FirstTabStop(*this);
}

namespace {
// It has no page or visibility rule of its own and descends into every child, so CanAct alone
// decides. In the tests, a disabled button or one on a hidden page is skipped.
Button* FirstDefaultButton(Control& control) {
  for (Control* child : control.children()) {
    if (child->kind() == ControlKind::kButton) {
      auto* button = static_cast<Button*>(child);
      if (button->is_default() && button->CanAct()) return button;
    }
    if (Button* found = FirstDefaultButton(*child)) return found;
  }
  return nullptr;
}
}  // namespace

Button* Form::DefaultButton() {
  return FirstDefaultButton(*this);
}

bool Form::QueryEndSession() {
  if (closed_) return true;
  // can_close starts false, so a query that throws answers no; answer starts true, so a missing
  // handler answers yes.
  bool can_close = false;
  app_.Guarded([&] {
    bool answer = true;
    if (on_close_query) on_close_query(*this, answer);
    can_close = answer;
  });
  return can_close;
}

void Form::EndSession() {
  // Only marks the form closed: no close event and no hide, and a second call does nothing.
  if (closed_) return;
  closed_ = true;
  if (app_.main_form() == this) app_.Terminate();
}

void Form::PerformDropFiles(const std::vector<std::string>& paths) {
  if (!accepts_files_ || !on_drop_files) return;
  on_drop_files(paths);
}

}  // namespace tarvo::ui
