#include "ui/qt/QtFolderTreePeer.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "ui/qt/QtBackend.h"
#include "ui/qt/QtConvert.h"
#include "ui/qt/QtPeers.h"

namespace tarvo::ui {

namespace {

class TreeWidget : public QTreeView {
 public:
  TreeWidget(QWidget* parent, std::function<void()> on_dbl_click)
      : QTreeView(parent), on_dbl_click_(std::move(on_dbl_click)) {}

 protected:
  // A double click selects (the base class) and then raises the control's event; it neither
  // edits nor, being the tree's own business, needs the expansion Qt adds.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QTreeView::mouseDoubleClickEvent(event);
    on_dbl_click_();
  }
  // A selection made before the dialog shows was scrolled to in a view of no size yet.
  void showEvent(QShowEvent* event) override {
    QTreeView::showEvent(event);
    QTimer::singleShot(0, this, [this] {
      if (currentIndex().isValid()) scrollTo(currentIndex());
    });
  }

 private:
  std::function<void()> on_dbl_click_;
};

// One folder icon for every node. The default provider looks each folder's icon up in the icon
// themes on the user-interface thread, file by file, which stalls the dialog for seconds where no
// theme is installed.
class FolderIcons : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType) const override { return folder_; }
  QIcon icon(const QFileInfo&) const override { return folder_; }

 private:
  QIcon folder_ = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
};

class QtFolderTreePeer : public FolderTreePeer, public QtHost {
 public:
  QtFolderTreePeer(QtBackend& backend, FolderTree& tree) : backend_(backend), tree_(tree) {
    view_ = new TreeWidget(backend.ParentWidgetFor(tree),
                           [this] { backend_.Dispatch([this] { tree_.PerformDblClick(); }); });
    view_->setObjectName(ToQString(tree.name()));
    model_ = new QFileSystemModel(view_.data());
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::Hidden | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    model_->setIconProvider(&icons_);
    model_->setRootPath("/");
    view_->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) view_->hideColumn(column);
    view_->setHeaderHidden(true);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setIndentation(19);
    view_->setRootIsDecorated(false);
    view_->setExpandsOnDoubleClick(true);
    view_->setAcceptDrops(false);
    // The selection, not the current item: a mouse click moves the current item first and the
    // selection after it, so a handler told at the first would read the folder selected before.
    QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, [this] {
      if (programmatic_) return;
      follow_selection_ = false;
      const std::string path = SelectedPath();
      if (path == last_notified_) return;
      last_notified_ = path;
      backend_.Dispatch([this] { tree_.NotifySelectionChanged(); });
    });
    // Folders are read and sorted in the background, which moves the rows after a selection by
    // path: until the user picks a folder, the view keeps the selection in sight.
    auto follow = [this] {
      if (follow_selection_ && view_->currentIndex().isValid()) {
        view_->scrollTo(view_->currentIndex());
      }
    };
    QObject::connect(model_, &QFileSystemModel::directoryLoaded, view_, follow);
    QObject::connect(model_, &QFileSystemModel::layoutChanged, view_, follow, Qt::QueuedConnection);
    QObject::connect(model_, &QFileSystemModel::rowsInserted, view_, follow, Qt::QueuedConnection);
    const QModelIndex root = model_->index("/");
    Select(root);
    view_->expand(root);
    last_notified_ = SelectedPath();
    for (Property property : AllProperties()) Update(property);
  }
  ~QtFolderTreePeer() override { delete view_.data(); }

  QWidget* ChildParent() const override { return view_; }

  void Update(Property property) override {
    if (view_ == nullptr) return;
    const QSignalBlocker blocker(view_);
    ApplyCommonProperty(view_, tree_, property);
  }
  void RepaintNow() override {
    if (view_ != nullptr) view_->repaint();
  }

  void SelectPath(const std::string& path) override {
    if (view_ == nullptr || path.empty()) return;
    const QFileInfo info(ToQString(path));
    if (!info.isDir()) return;  // does not parse: the selection stays
    const QString full = QDir::cleanPath(info.absoluteFilePath());
    const QModelIndex index = model_->index(full);
    // A folder the model cannot reach (a level that does not match) clears the selection.
    Select(index);
    follow_selection_ = true;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) view_->expand(up);
    if (index.isValid()) view_->scrollTo(index);
    const std::string now = SelectedPath();
    if (now == last_notified_) return;
    last_notified_ = now;
    // The caller's handler is running: its guard catches what the event raises.
    tree_.NotifySelectionChanged();
  }

  std::string SelectedPath() const override {
    if (view_ == nullptr) return {};
    const QModelIndexList selected = view_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return {};
    return PathOf(selected.front());
  }

 private:
  std::string PathOf(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    return FromQString(QDir::cleanPath(model_->filePath(index)));
  }

  void Select(const QModelIndex& index) {
    programmatic_ = true;
    if (index.isValid()) {
      view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
      view_->selectionModel()->clearSelection();
      view_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    programmatic_ = false;
  }

  QtBackend& backend_;
  FolderTree& tree_;
  FolderIcons icons_;  // outlives the model, which the view owns
  QPointer<QTreeView> view_;
  QFileSystemModel* model_ = nullptr;
  bool programmatic_ = false;
  bool follow_selection_ = false;
  // The path last reported by the change event: a change is only a change when it differs.
  std::string last_notified_;
};

}  // namespace

std::unique_ptr<Peer> MakeQtFolderTreePeer(QtBackend& backend, FolderTree& tree) {
  return std::make_unique<QtFolderTreePeer>(backend, tree);
}

}  // namespace tarvo::ui
