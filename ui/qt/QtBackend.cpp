#include "ui/qt/QtBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/qt/QtConvert.h"
#include "ui/qt/QtFormPeer.h"
#include "ui/qt/QtPeers.h"

namespace tarvo::ui {
namespace {

// Qt's own file dialog sizes the columns of its detail view once, before any folder is read,
// from sample texts; real dates, sizes and type names in the desktop's font are often wider
// and were cut (at every scale, and the dialog itself reached off a small screen at 1.5). Once
// the entries of a folder are known, each column takes the width of its widest entry or
// caption, judged after the entries have settled, since Qt reads sizes, types and dates after
// the names. The dialog is kept on the screen (Qt may restore a size remembered from a larger
// screen or scale); where its view is too narrow for all four columns side by side, it grows up
// to the screen's width, and then the list of places yields its room. A name column with room
// to spare takes the rest of the view.
void FitFileColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>("treeView");
  auto* files = dialog.findChild<QFileSystemModel*>();
  if (view == nullptr || files == nullptr || view->model() == nullptr) return;
  auto* settle = new QTimer(view);
  settle->setSingleShot(true);
  settle->setInterval(50);
  // A window system may refuse a size (a minimum larger than the screen): a few tries for each
  // folder only.
  auto resizes = std::make_shared<int>(0);
  QObject::connect(settle, &QTimer::timeout, view, [&dialog, view, settle, resizes] {
    if (!dialog.isVisible()) return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    int needed = 0;
    for (int column = 0; column < header->count(); ++column) {
      view->resizeColumnToContents(column);
      needed += header->sectionSize(column);
    }
    const QRect screen = dialog.screen()->availableGeometry();
    const int frame_width = dialog.frameGeometry().width() - dialog.width();
    const int frame_height = dialog.frameGeometry().height() - dialog.height();
    const int missing = needed - view->viewport()->width();
    const int width = std::min(dialog.width() + std::max(missing, 0), screen.width() - frame_width);
    const int height = std::min(dialog.height(), screen.height() - frame_height);
    if ((width != dialog.width() || height != dialog.height() ||
         !screen.contains(dialog.frameGeometry())) &&
        ++*resizes <= 3) {
      dialog.resize(width, height);
      const QRect frame = dialog.frameGeometry();
      const int right_most = std::max(screen.left(), screen.right() + 1 - frame.width());
      const int bottom_most = std::max(screen.top(), screen.bottom() + 1 - frame.height());
      dialog.move(std::clamp(frame.x(), screen.left(), right_most),
                  std::clamp(frame.y(), screen.top(), bottom_most));
      settle->start();  // judged again at the new size
      return;
    }
    auto* splitter = dialog.findChild<QSplitter*>("splitter");
    if (missing > 0 && splitter != nullptr && splitter->count() == 2 &&
        splitter->widget(0)->isVisible()) {
      splitter->widget(0)->hide();
      settle->start();
      return;
    }
    const int name_room = view->viewport()->width() - (needed - header->sectionSize(0));
    if (header->sectionSize(0) < name_room) view->setColumnWidth(0, name_room);
  });
  auto later = [settle] { settle->start(); };
  QObject::connect(files, &QFileSystemModel::directoryLoaded, settle, [settle, resizes] {
    *resizes = 0;  // another folder: its entries may ask for another width
    settle->start();
  });
  QAbstractItemModel* shown = view->model();
  QObject::connect(shown, &QAbstractItemModel::rowsInserted, settle, later);
  QObject::connect(shown, &QAbstractItemModel::dataChanged, settle, later);
  QObject::connect(shown, &QAbstractItemModel::layoutChanged, settle, later);
  QObject::connect(shown, &QAbstractItemModel::modelReset, settle, later);
  settle->start();
}

}  // namespace

QtBackend::QtBackend() {
  if (QApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "tarvo";
    static char* argv[] = {name, nullptr};
    // One for the whole process, never destroyed: widgets, fonts and the display connection
    // live in it, and a program (or a test) may make several backends one after another.
    new QApplication(argc, argv);
  }
  // The framework decides when the program ends (its main form closes), not Qt.
  QApplication::setQuitOnLastWindowClosed(false);
}

QtBackend::~QtBackend() {
  for (const QMetaObject::Connection& connection : session_connections_) {
    QObject::disconnect(connection);
  }
  for (auto& [timer, qtimer] : timers_) delete qtimer.data();
}

void QtBackend::Attach(Application& app) {
  app_ = &app;
  auto* qt_app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // The application outlives this backend: the connections go with it (destructor).
  session_connections_[0] = QObject::connect(qt_app, &QGuiApplication::commitDataRequest, qt_app,
                                             [this](QSessionManager& manager) {
                                               // The close query may show its warnings: ask for the
                                               // user first.
                                               manager.allowsInteraction();
                                               if (!CommitData()) manager.cancel();
                                               manager.release();
                                             });
  session_connections_[1] = QObject::connect(qt_app, &QCoreApplication::aboutToQuit, qt_app,
                                             [this] { SessionQuitting(); });
}

bool QtBackend::CommitData() {
  Form* main = app_->main_form();
  session_end_allowed_ = main == nullptr || main->QueryEndSession();
  CheckLoops();
  return session_end_allowed_;
}

void QtBackend::SessionQuitting() {
  if (!session_end_allowed_) return;
  if (Form* main = app_->main_form()) main->EndSession();
  CheckLoops();
}

void QtBackend::Dispatch(const std::function<void()>& action) {
  app_->Guarded(action);
  CheckLoops();
}

QWidget* QtBackend::ParentWidgetFor(Control& control) const {
  Control* parent = control.parent();
  auto* host = parent != nullptr ? dynamic_cast<QtHost*>(parent->peer()) : nullptr;
  // Without its parent's widget a control's widget would become a window of its own.
  if (host == nullptr || host->ChildParent() == nullptr) {
    throw std::logic_error("Control " + control.name() + " has no realized parent");
  }
  return host->ChildParent();
}

std::unique_ptr<Peer> QtBackend::CreatePeer(Control& control) {
  if (control.kind() == ControlKind::kForm) {
    auto peer = std::make_unique<QtFormPeer>(*this, static_cast<Form&>(control));
    peer->ApplyAll();
    return peer;
  }
  return MakeQtControlPeer(*this, control);
}

QtFormPeer* QtBackend::FormPeer(Form& form) {
  return dynamic_cast<QtFormPeer*>(form.peer());
}

void QtBackend::MenuChanged(Form& form, MenuItem& item) {
  if (QtFormPeer* peer = FormPeer(form)) peer->MenuItemChanged(item);
}

// ---- windows ----------------------------------------------------------------------------------

void QtBackend::ShowForm(Form& form) {
  if (QtFormPeer* peer = FormPeer(form)) peer->Show();
}

void QtBackend::HideForm(Form& form) {
  if (QtFormPeer* peer = FormPeer(form); peer != nullptr && peer->window() != nullptr) {
    peer->window()->hide();
  }
}

void QtBackend::SendToBack(Form& form) {
  if (QtFormPeer* peer = FormPeer(form); peer != nullptr && peer->window() != nullptr) {
    peer->window()->lower();
  }
}

void QtBackend::BringToFront(Form& form) {
  QtFormPeer* peer = FormPeer(form);
  if (peer == nullptr || peer->window() == nullptr) return;
  peer->window()->raise();
  peer->window()->activateWindow();
}

void QtBackend::SetForeground(Form& form) {
  BringToFront(form);
}

Size QtBackend::ScreenSize() const {
  const QSize size = QGuiApplication::primaryScreen()->geometry().size();
  return Size{size.width(), size.height()};
}

void QtBackend::TitleChanged(const std::string& title) {
  QCoreApplication::setApplicationName(ToQString(title));
}

void QtBackend::FormDestroyed(Form&) {}

// ---- loops ------------------------------------------------------------------------------------

void QtBackend::RunLoop(const std::function<bool()>& done) {
  if (done()) return;
  QEventLoop loop;
  loops_.push_back(Loop{&loop, done});
  loop.exec();
  loops_.erase(std::find_if(loops_.begin(), loops_.end(),
                            [&](const Loop& entry) { return entry.loop == &loop; }));
}

void QtBackend::CheckLoops() {
  // Copy: a condition may not end loops, but the list must not change under the iteration.
  const std::vector<Loop> loops = loops_;
  for (const Loop& entry : loops) {
    if (entry.done()) entry.loop->quit();
  }
}

void QtBackend::Run() {
  RunLoop([this] { return app_->terminated(); });
  // Qt itself ended the loop (QCoreApplication::quit as the session ends): aboutToQuit comes
  // only from Qt's own exec(), so it is said here.
  if (!app_->terminated()) SessionQuitting();
}

void QtBackend::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtBackend::Wait(int ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  // Even a precise timer may come a millisecond early; then it waits for the rest.
  QObject::connect(&deadline, &QTimer::timeout, [&] {
    if (clock.elapsed() < ms) {
      deadline.start(static_cast<int>(ms - clock.elapsed()));
    } else {
      CheckLoops();
    }
  });
  deadline.start(std::max(ms, 0));
  RunLoop([&] { return app_->terminated() || clock.elapsed() >= ms; });
}

void QtBackend::RunModal(Form& form) {
  RunLoop([this, &form] {
    return form.closed() || form.modal_result() != ModalResult::kNone || app_->terminated();
  });
}

// ---- timers -----------------------------------------------------------------------------------

void QtBackend::TimerChanged(Timer& timer) {
  QPointer<QTimer>& qtimer = timers_[&timer];
  if (qtimer == nullptr) {
    qtimer = new QTimer();
    QObject::connect(qtimer, &QTimer::timeout, [this, &timer] { Tick(timer); });
  }
  // Any change restarts the interval, as re-arming a system timer does.
  if (timer.enabled() && timer.interval() > 0) {
    qtimer->start(timer.interval());
  } else {
    qtimer->stop();
  }
}

void QtBackend::TimerRemoved(Timer& timer) {
  auto found = timers_.find(&timer);
  if (found == timers_.end()) return;
  if (QTimer* qtimer = found->second) {
    qtimer->stop();
    QObject::disconnect(qtimer, nullptr, nullptr, nullptr);
    // The timer may be going inside its own tick: Qt is still delivering it.
    qtimer->deleteLater();
  }
  timers_.erase(found);
}

// Qt does not deliver a timer again while its own event is being delivered. Re-arming it here
// makes it a new timer for Qt, so that a tick that falls due while the handler processes
// messages (or shows a modal box) runs the handler again inside this one, as on Windows.
void QtBackend::Tick(Timer& timer) {
  auto found = timers_.find(&timer);
  if (found == timers_.end() || found->second == nullptr) return;
  found->second->start(timer.interval());
  timer.Fire();
  CheckLoops();
}

// ---- dialogs ----------------------------------------------------------------------------------

namespace {

// One of the program's message boxes: plain text, modal to the whole application, named for the
// tests that find it. Returns the button that closed it.
QMessageBox::StandardButton RunMessageBox(QMessageBox::Icon icon, const std::string& text,
                                          const std::string& caption,
                                          QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, ToQString(caption), ToQString(text), buttons);
  box.setObjectName("TarvoMessageBox");
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

bool QtBackend::AskYesNo(const std::string& text, const std::string& caption) {
  const bool yes = RunMessageBox(QMessageBox::Warning, text, caption,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  CheckLoops();
  return yes;
}

void QtBackend::ShowMessageBox(MessageKind kind, const std::string& text,
                               const std::string& caption) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  if (kind == MessageKind::kError) icon = QMessageBox::Critical;
  if (kind == MessageKind::kWarning) icon = QMessageBox::Warning;
  RunMessageBox(icon, text, caption, QMessageBox::Ok);
  CheckLoops();
}

bool QtBackend::RunOpenDialog(OpenDialog& dialog) {
  QFileDialog file_dialog;
  file_dialog.setObjectName("TarvoOpenDialog");
  // Qt's own dialog on every desktop: the same behaviour everywhere, and one a test can drive.
  file_dialog.setOption(QFileDialog::DontUseNativeDialog);
  file_dialog.setOption(QFileDialog::HideNameFilterDetails);
  file_dialog.setViewMode(QFileDialog::Detail);
  file_dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.allow_multi_select) {
    file_dialog.setFileMode(QFileDialog::ExistingFiles);
  } else {
    file_dialog.setFileMode(dialog.file_must_exist ? QFileDialog::ExistingFile
                                                   : QFileDialog::AnyFile);
  }
  const QStringList filters = ToNameFilters(dialog.filter);
  if (!filters.isEmpty()) file_dialog.setNameFilters(filters);
  if (!dialog.file_name.empty()) {
    const QFileInfo previous(ToQString(dialog.file_name));
    if (previous.isAbsolute()) file_dialog.setDirectory(previous.absolutePath());
    file_dialog.selectFile(previous.fileName());
  }
  FitFileColumns(file_dialog);
  file_dialog.setWindowModality(Qt::ApplicationModal);
  const bool accepted = file_dialog.exec() == QDialog::Accepted;
  if (accepted) {
    std::vector<std::string> files;
    for (const QString& file : file_dialog.selectedFiles()) files.push_back(FromQString(file));
    dialog.SetResult(std::move(files));
  }
  CheckLoops();
  return accepted;
}

std::unique_ptr<Backend> MakeQtBackend() {
  return std::make_unique<QtBackend>();
}

}  // namespace tarvo::ui
