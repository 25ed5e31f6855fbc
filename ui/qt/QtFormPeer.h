// A form on Qt: a top-level window with a menu bar of its own above a client area in which the
// controls are placed in pixels. The window's size is the client size plus the menu bar; its
// frame, if any, comes from the window manager. Close box, drops of files (URI lists of the
// desktop's file manager), double clicks on the free client area and Enter for the default
// button arrive here and go to the form.
#pragma once

#include <QMenuBar>
#include <QPointer>
#include <map>

#include "ui/Form.h"
#include "ui/qt/QtPeers.h"

namespace tarvo::ui {

class QtFormPeer : public QtWidgetPeer {
 public:
  QtFormPeer(QtBackend& backend, Form& form);

  QWidget* window() const { return widget(); }
  QWidget* ChildParent() const override { return client_; }
  QMenuBar* menu_bar() const { return menu_bar_; }

  // Shows the window where the form says (centred on the screen when the form asks for it) with the
  // window kind its properties ask for.
  void Show();
  void MenuItemChanged(MenuItem& item);
  // Files dropped on the window, as the file manager hands them over (a text/uri-list).
  void Drop(const QList<QUrl>& urls);

 protected:
  bool HandlesCommon(Property property) const override;
  void UpdateOwn(Property property) override;

 private:
  // Gives the keyboard focus to the form's first tab stop (Form::FirstFocusControl).
  void FocusFirstControl();
  void ApplyWindowFlags();
  void Place();
  void RebuildMenu();
  void AddItems(QWidget* menu, const std::vector<MenuItem*>& items);
  void SetAction(QAction* action, const MenuItem& item);

  Form& form_;
  QPointer<QWidget> client_;
  QPointer<QMenuBar> menu_bar_;
  std::map<const MenuItem*, QPointer<QAction>> actions_;
  bool shown_once_ = false;
};

}  // namespace tarvo::ui
