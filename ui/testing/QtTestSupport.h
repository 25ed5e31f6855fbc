// Helpers of the tests that drive the Qt backend (Linux builds only; CMake adds those tests
// there): an application on the Qt backend, the widget behind a control, a way to act on a modal
// window (message box, dialog, modal form) once it shows, and a drop from the file manager.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/Application.h"
#include "ui/qt/QtBackend.h"
#include "ui/qt/QtPeers.h"

namespace tarvo::ui::testing {

inline QWidget* WidgetOf(const Control& control) {
  auto* host = dynamic_cast<QtHost*>(control.peer());
  if (host == nullptr) return nullptr;
  // A form's peer hosts its children in the client area; the window is the peer's own widget.
  if (auto* peer = dynamic_cast<QtWidgetPeer*>(control.peer())) return peer->widget();
  return host->ChildParent();
}

template <typename W>
W* Widget(const Control& control) {
  return dynamic_cast<W*>(WidgetOf(control));
}

// Calls `act` with the active modal widget as soon as one shows (polled every 10 ms), as a user
// who answers a dialog would. Gives up after `timeout_ms`.
inline void WhenModal(std::function<void(QWidget*)> act, int timeout_ms = 5000) {
  auto* poll = new QTimer();
  auto waited = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, act, waited, timeout_ms] {
    *waited += 10;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr && *waited < timeout_ms) return;
    poll->stop();
    poll->deleteLater();
    if (modal != nullptr) act(modal);
  });
  poll->start(10);
}

// What the file manager does when the user drags `urls` onto `window` and drops them there: the
// drop follows only when the window accepts the drag.
inline void DropUrls(QWidget* window, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  if (!enter.isAccepted()) return;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
}

class QtTest : public ::testing::Test {
 protected:
  QtTest() : app_(MakeQtBackend()) { app_.SetTitle("Qt Test"); }
  QtBackend& backend() { return static_cast<QtBackend&>(app_.backend()); }

  Application app_;
};

}  // namespace tarvo::ui::testing
