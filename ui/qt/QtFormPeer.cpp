#include "ui/qt/QtFormPeer.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <functional>

#include "ui/Application.h"
#include "ui/qt/QtBackend.h"
#include "ui/qt/QtConvert.h"

namespace tarvo::ui {

namespace {

std::vector<std::string> LocalPaths(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths.push_back(FromQString(url.toLocalFile()));
  }
  return paths;
}

class FormWindow : public QWidget {
 public:
  FormWindow(QtBackend& backend, Form& form) : backend_(backend), form_(form) {}
  std::function<void(const QList<QUrl>&)> on_drop;

 protected:
  // The close box asks the form, whose close query may refuse; the form hides the window itself.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    backend_.Dispatch([this] { form_.Close(); });
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (form_.accepts_files() && event->mimeData()->hasUrls() &&
        !LocalPaths(event->mimeData()->urls()).empty()) {
      event->acceptProposedAction();
    }
  }
  void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
  void dropEvent(QDropEvent* event) override {
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    if (on_drop) on_drop(event->mimeData()->urls());
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (Button* button = form_.DefaultButton()) {
        backend_.Dispatch([button] { button->PerformClick(); });
        return;
      }
    }
    QWidget::keyPressEvent(event);
  }

 private:
  QtBackend& backend_;
  Form& form_;
};

// The client area: a double click where no control lies is the form's.
class ClientArea : public QWidget {
 public:
  ClientArea(QWidget* parent, std::function<void()> on_dbl_click)
      : QWidget(parent), on_dbl_click_(std::move(on_dbl_click)) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (childAt(event->position().toPoint()) != nullptr) return;
    event->accept();
    on_dbl_click_();
  }

 private:
  std::function<void()> on_dbl_click_;
};

}  // namespace

QtFormPeer::QtFormPeer(QtBackend& backend, Form& form)
    : QtWidgetPeer(backend, form, new FormWindow(backend, form)), form_(form) {
  auto* window = static_cast<FormWindow*>(widget_.data());
  window->on_drop = [this](const QList<QUrl>& urls) { Drop(urls); };
  menu_bar_ = new QMenuBar(window);
  menu_bar_->setNativeMenuBar(false);
  menu_bar_->hide();
  client_ =
      new ClientArea(window, [this] { backend_.Dispatch([this] { form_.PerformDblClick(); }); });
  client_->setObjectName(ToQString(form.name()) + "Client");
  ApplyWindowFlags();
}

bool QtFormPeer::HandlesCommon(Property property) const {
  return property != Property::kBounds && property != Property::kVisible;
}

void QtFormPeer::UpdateOwn(Property property) {
  switch (property) {
    case Property::kBounds:
      Place();
      break;
    case Property::kCaption:
      widget_->setWindowTitle(ToQString(form_.caption()));
      break;
    case Property::kAcceptFiles:
      widget_->setAcceptDrops(form_.accepts_files());
      break;
    case Property::kMenu:
      RebuildMenu();
      Place();
      break;
    default:
      break;
  }
}

void QtFormPeer::ApplyWindowFlags() {
  const bool tool = form_.tool_window() || form_.app().tool_window();
  Qt::WindowFlags flags = tool ? Qt::Tool : Qt::Window;
  switch (form_.border_style()) {
    case BorderStyle::kNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case BorderStyle::kSingle:
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowCloseButtonHint;
      break;
    case BorderStyle::kDialog:
      if (!tool) flags = Qt::Dialog;
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
      break;
  }
  // Changing the flags hides a shown window: only when they really change.
  if (widget_->windowFlags() != flags) widget_->setWindowFlags(flags);
}

void QtFormPeer::Place() {
  const Size client = form_.client_size();
  const int menu_height = menu_bar_->isVisibleTo(widget_) ? menu_bar_->sizeHint().height() : 0;
  menu_bar_->setGeometry(0, 0, client.width, menu_height);
  client_->setGeometry(0, menu_height, client.width, client.height);
  widget_->setFixedSize(client.width, client.height + menu_height);
  if (form_.position_kind() == FormPosition::kScreenCenter && !shown_once_) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    widget_->move(screen.center() - QPoint(widget_->width() / 2, widget_->height() / 2));
  } else if (form_.position_kind() == FormPosition::kDesigned) {
    widget_->move(form_.left(), form_.top());
  }
}

void QtFormPeer::Show() {
  if (widget_ == nullptr) return;
  ApplyWindowFlags();
  widget_->setWindowModality(form_.in_modal() ? Qt::ApplicationModal : Qt::NonModal);
  Place();
  widget_->show();
  if (!shown_once_) FocusFirstControl();
  shown_once_ = true;
}

void QtFormPeer::FocusFirstControl() {
  Control* first = form_.FirstFocusControl();
  auto* peer = first != nullptr ? dynamic_cast<QtWidgetPeer*>(first->peer()) : nullptr;
  // The window's focus widget: it takes the focus whenever the window is activated.
  if (peer != nullptr && peer->widget() != nullptr) peer->widget()->setFocus(Qt::TabFocusReason);
}

void QtFormPeer::Drop(const QList<QUrl>& urls) {
  std::vector<std::string> paths = LocalPaths(urls);
  if (paths.empty()) return;
  backend_.Dispatch([this, &paths] { form_.PerformDropFiles(paths); });
}

// ---- menu -----------------------------------------------------------------------------------

void QtFormPeer::SetAction(QAction* action, const MenuItem& item) {
  action->setText(ToQString(item.caption()));
  // Only a checked item shows a mark; an unchecked one shows none, not an empty box.
  action->setCheckable(item.checked());
  action->setChecked(item.checked());
}

void QtFormPeer::AddItems(QWidget* menu, const std::vector<MenuItem*>& items) {
  for (MenuItem* item : items) {
    if (item->is_separator()) {
      if (auto* m = qobject_cast<QMenu*>(menu)) m->addSeparator();
      continue;
    }
    QAction* action = nullptr;
    if (!item->items().empty()) {
      auto* sub = new QMenu(ToQString(item->caption()), menu);
      AddItems(sub, item->items());
      action = sub->menuAction();
      menu->addAction(action);
    } else {
      action = new QAction(menu);
      menu->addAction(action);
      QObject::connect(action, &QAction::triggered, [this, item, action] {
        backend_.Dispatch([item] { item->PerformClick(); });
        // The item's state decides the mark, not Qt's toggle.
        auto found = actions_.find(item);
        if (found != actions_.end() && found->second == action) SetAction(action, *item);
      });
    }
    SetAction(action, *item);
    actions_[item] = action;
  }
}

void QtFormPeer::RebuildMenu() {
  menu_bar_->clear();
  actions_.clear();
  MainMenu* menu = form_.menu();
  if (menu == nullptr) {
    menu_bar_->hide();
    return;
  }
  AddItems(menu_bar_, menu->items());
  menu_bar_->show();
}

void QtFormPeer::MenuItemChanged(MenuItem& item) {
  auto found = actions_.find(&item);
  if (found == actions_.end() || found->second == nullptr) return;
  SetAction(found->second, item);
}

}  // namespace tarvo::ui
