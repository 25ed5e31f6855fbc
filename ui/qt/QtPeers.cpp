/*
 * Mirrors framework controls onto Qt widgets. Each peer owns one QWidget and brings it up to date
 * one property at a time through Update, which applies the shared properties
 * (ApplyCommonProperty), then the kind's own (UpdateOwn), then widens cut captions (FitCaption).
 * User actions on the widget go back to the control through backend_.Dispatch, and most peers then
 * apply the same property again so the widget shows the state the control settled on.
 * MakeQtControlPeer picks the peer class by the control's kind, creates its widget under the
 * parent the backend names, and applies every property once.
 */
#include "ui/qt/QtPeers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/qt/QtBackend.h"
#include "ui/qt/QtConvert.h"
#include "ui/qt/QtFolderTreePeer.h"

namespace tarvo::ui {

namespace {

// Sets the three text roles to the font's colour, or to the application's default for this widget
// when ToQColor gives no colour.
void SetTextColor(QWidget* widget, const Font& font) {
  QPalette palette = widget->palette();
  const QPalette defaults = QApplication::palette(widget);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    const std::optional<QColor> color = ToQColor(font.color);
    palette.setColor(role, color ? *color : defaults.color(role));
  }
  widget->setPalette(palette);
}

// Forms and panels paint their colour; a label only when it is not transparent and has a colour
// of its own (a label in the theme's colour lets its parent show through, as it looks the same).
void SetBackground(QWidget* widget, Control& control) {
  const std::optional<QColor> color = ToQColor(control.color());
  const ControlKind kind = control.kind();
  bool fill = false;
  if (kind == ControlKind::kForm || kind == ControlKind::kPanel) {
    fill = true;
  } else if (kind == ControlKind::kLabel) {
    fill = color.has_value() && !control.transparent();
  } else {
    return;
  }
  // The Window role is set even when the widget does not fill, so a later switch to filling paints
  // the current colour.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window,
                   color ? *color : QApplication::palette(widget).color(QPalette::Window));
  widget->setPalette(palette);
  widget->setAutoFillBackground(fill);
}

// True only for a label whose auto_size is on; such a label takes its size from its text rather
// than from its design bounds.
bool AutoSizedLabel(const Control& control) {
  return control.kind() == ControlKind::kLabel && static_cast<const Label&>(control).auto_size();
}

// Whether the control shows its caption on one line that the design sizes may cut.
bool ShowsFittedCaption(const Control& control) {
  switch (control.kind()) {
    case ControlKind::kLabel:
      return !static_cast<const Label&>(control).auto_size();
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
    case ControlKind::kGroupBox:
      return true;
    default:
      return false;
  }
}

// A caption the font really used would cut widens its control (FitCaptionBounds); the size
// hint counts the box or circle of a check box and the inset of a group's title.
void FitCaption(QWidget* widget, Control& control) {
  // Empty captions and controls not listed in ShowsFittedCaption are left at their bounds.
  if (!ShowsFittedCaption(control) || control.caption().empty()) return;
  const int needed = control.kind() == ControlKind::kGroupBox ? widget->minimumSizeHint().width()
                                                              : widget->sizeHint().width();
  // A parent not placed yet has Qt's default size, which says nothing.
  QWidget* parent = widget->parentWidget();
  // A width of 0 is passed when there is no parent or it has not been resized yet.
  const int parent_width =
      parent != nullptr && parent->testAttribute(Qt::WA_Resized) ? parent->width() : 0;
  const Rect& b = control.bounds();
  const Rect fitted = FitCaptionBounds(b, needed, parent_width);
  // Nothing is moved when the fitted rectangle equals the design bounds; the control's own bounds
  // are never changed here, only the widget's geometry.
  if (fitted == b) return;
  widget->setGeometry(fitted.left, fitted.top, fitted.width, std::max(fitted.height, 0));
}

}  // namespace

// Built once on first call. ApplyAll walks this list in order, so the font is in place before the
// caption and bounds are applied and measured. kItemsAdded is not in it, as kItems already fills
// the whole list.
const std::vector<Property>& AllProperties() {
  static const std::vector<Property> kAll{
      Property::kFont,    Property::kCaption,   Property::kBounds,     Property::kVisible,
      Property::kEnabled, Property::kHint,      Property::kColor,      Property::kTransparent,
      Property::kItems,   Property::kItemIndex, Property::kRange,      Property::kPosition,
      Property::kChecked, Property::kReadOnly,  Property::kPicture,    Property::kMenu,
      Property::kTabStop, Property::kDefault,   Property::kActivePage, Property::kAcceptFiles,
  };
  return kAll;
}

void ApplyCommonProperty(QWidget* widget, Control& control, Property property) {
  const Rect& b = control.bounds();
  switch (property) {
    case Property::kBounds:
      // The design width and height are ignored; only the position is taken, and adjustSize sizes
      // the label to its text.
      if (AutoSizedLabel(control)) {
        widget->move(b.left, b.top);
        widget->adjustSize();
      } else {
        // Negative design sizes are clamped to zero before they reach Qt.
        widget->setGeometry(b.left, b.top, std::max(b.width, 0), std::max(b.height, 0));
      }
      break;
    case Property::kVisible:
      widget->setVisible(control.visible());
      break;
    case Property::kEnabled:
      widget->setEnabled(control.enabled());
      break;
    case Property::kHint:
      // With show_hint off the tooltip is cleared, even if a hint text is set.
      widget->setToolTip(control.show_hint() ? ToQString(control.hint()) : QString());
      break;
    case Property::kFont:
      // Controls without a font of their own take their parent's through Qt, as they do here.
      if (control.has_own_font() || control.kind() == ControlKind::kForm) {
        widget->setFont(ToQFont(control.font()));
        SetTextColor(widget, control.font());
      }
      // Runs even without a font of its own, since the inherited font may have changed the text's
      // size.
      if (AutoSizedLabel(control)) widget->adjustSize();
      break;
    case Property::kColor:
    case Property::kTransparent:
      SetBackground(widget, control);
      break;
    case Property::kTabStop: {
      // Not a tab stop: still focused by a click, as on Windows, but skipped by Tab.
      const Qt::FocusPolicy policy = widget->focusPolicy();
      // Widgets that take no focus at all keep it that way; only focusable widgets switch between
      // Tab and click focus.
      if (policy == Qt::NoFocus) break;
      widget->setFocusPolicy(control.tab_stop() ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    }
    default:
      break;
  }
}

QtWidgetPeer::QtWidgetPeer(QtBackend& backend, Control& control, QWidget* widget)
    : backend_(backend), control_(control), widget_(widget) {
  // The control's name becomes the widget's object name.
  widget_->setObjectName(ToQString(control.name()));
}

QtWidgetPeer::~QtWidgetPeer() {
  // The QPointer is null if Qt has already destroyed the widget, and deleting null does nothing;
  // deleting the widget also deletes its Qt children.
  delete widget_.data();
}

void QtWidgetPeer::Update(Property property) {
  // The widget may already be gone (a QPointer), in which case the update is dropped.
  if (widget_ == nullptr) return;
  // The widget's signals are blocked while the control's state is pushed onto it, so setText,
  // setChecked, setCurrentRow and the like do not fire the handlers that dispatch user actions
  // back to the control. Children's signals are not blocked by this.
  const QSignalBlocker blocker(widget_);
  if (HandlesCommon(property)) ApplyCommonProperty(widget_, control_, property);
  UpdateOwn(property);
  // Each of these three can change how wide the caption needs to be, so fitting runs after them.
  if (property == Property::kBounds || property == Property::kFont ||
      property == Property::kCaption) {
    FitCaption(widget_, control_);
  }
}

void QtWidgetPeer::RepaintNow() {
  if (widget_ != nullptr) widget_->repaint();
}

void QtWidgetPeer::ApplyAll() {
  // Sends every property through Update in AllProperties' order.
  for (Property property : AllProperties()) Update(property);
}

namespace {

// ---- label --------------------------------------------------------------------------------

class LabelPeer : public QtWidgetPeer {
 public:
  LabelPeer(QtBackend& backend, Label& label, QWidget* parent)
      : QtWidgetPeer(backend, label, new QLabel(parent)), label_(label) {
    auto* widget = static_cast<QLabel*>(widget_.data());
    // Plain text, so characters that look like markup are shown as they are.
    widget->setTextFormat(Qt::PlainText);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget->setMargin(0);
  }

 protected:
  void UpdateOwn(Property property) override {
    if (property != Property::kCaption) return;
    static_cast<QLabel*>(widget_.data())->setText(ToQString(label_.caption()));
    // An auto-sized label is resized to the new text at once.
    if (label_.auto_size()) widget_->adjustSize();
  }

 private:
  Label& label_;
};

// ---- button -------------------------------------------------------------------------------

class ButtonPeer : public QtWidgetPeer {
 public:
  ButtonPeer(QtBackend& backend, Button& button, QWidget* parent)
      : QtWidgetPeer(backend, button, new QPushButton(parent)), button_(button) {
    auto* widget = static_cast<QPushButton*>(widget_.data());
    // With auto-default off, only kDefault (is_default) decides which button takes Enter.
    widget->setAutoDefault(false);
    // The click is forwarded through the backend rather than handled on the widget.
    QObject::connect(widget, &QPushButton::clicked,
                     [this] { backend_.Dispatch([this] { button_.PerformClick(); }); });
  }

 protected:
  void UpdateOwn(Property property) override {
    auto* widget = static_cast<QPushButton*>(widget_.data());
    if (property == Property::kCaption) widget->setText(ToQString(button_.caption()));
    if (property == Property::kDefault) widget->setDefault(button_.is_default());
  }

 private:
  Button& button_;
};

// ---- edit -----------------------------------------------------------------------------------

class EditPeer : public QtWidgetPeer {
 public:
  EditPeer(QtBackend& backend, Edit& edit, QWidget* parent)
      : QtWidgetPeer(backend, edit, new QLineEdit(parent)), edit_(edit) {
    auto* widget = static_cast<QLineEdit*>(widget_.data());
    // Files dropped on the window go to the window, not into an edit as text.
    widget->setAcceptDrops(false);
    // textEdited fires only for edits by the user, not for setText, so text set by the program is
    // not reported back as typing.
    QObject::connect(widget, &QLineEdit::textEdited, [this](const QString& text) {
      backend_.Dispatch([this, text] { edit_.PerformType(FromQString(text)); });
    });
  }

 protected:
  void UpdateOwn(Property property) override {
    auto* widget = static_cast<QLineEdit*>(widget_.data());
    if (property == Property::kCaption) {
      const QString text = ToQString(edit_.text());
      // Setting the same text again would move the cursor of a user who is typing.
      if (widget->text() != text) {
        widget->setText(text);
        // Text set by the program shows from its start.
        widget->setCursorPosition(0);
      }
    } else if (property == Property::kReadOnly) {
      widget->setReadOnly(edit_.read_only());
    }
  }

 private:
  Edit& edit_;
};

// ---- check box and radio button -----------------------------------------------------------

template <typename ControlT, typename WidgetT>
class CheckablePeer : public QtWidgetPeer {
 public:
  CheckablePeer(QtBackend& backend, ControlT& control, QWidget* parent)
      : QtWidgetPeer(backend, control, new WidgetT(parent)), checkable_(control) {
    auto* widget = static_cast<WidgetT*>(widget_.data());
    // The framework keeps the group's rule; Qt's own would refuse to clear a checked button.
    widget->setAutoExclusive(false);
    // The widget has already toggled itself when clicked fires; after the click is dispatched,
    // kChecked is applied again so the widget shows what the control decided. The QPointer is
    // taken first: if the widget is gone once Dispatch returns, Update is skipped.
    QObject::connect(widget, &WidgetT::clicked, [this] {
      QPointer<QWidget> alive = widget_;
      backend_.Dispatch([this] { checkable_.PerformClick(); });
      if (alive != nullptr) Update(Property::kChecked);
    });
  }

 protected:
  void UpdateOwn(Property property) override {
    auto* widget = static_cast<WidgetT*>(widget_.data());
    if (property == Property::kCaption) widget->setText(ToQString(checkable_.caption()));
    if (property == Property::kChecked) widget->setChecked(checkable_.checked());
  }

 private:
  ControlT& checkable_;
};

// ---- containers -----------------------------------------------------------------------------

class GroupBoxPeer : public QtWidgetPeer {
 public:
  GroupBoxPeer(QtBackend& backend, GroupBox& box, QWidget* parent)
      : QtWidgetPeer(backend, box, new QGroupBox(parent)) {}

 protected:
  void UpdateOwn(Property property) override {
    if (property == Property::kCaption) {
      // The group box's caption is its title.
      static_cast<QGroupBox*>(widget_.data())->setTitle(ToQString(control_.caption()));
    }
  }
};

class PanelPeer : public QtWidgetPeer {
 public:
  PanelPeer(QtBackend& backend, Panel& panel, QWidget* parent)
      : QtWidgetPeer(backend, panel, new QFrame(parent)), panel_(panel) {}

 protected:
  // The bevel is no property of its own: any update looks at it again.
  void UpdateOwn(Property) override {
    auto* frame = static_cast<QFrame*>(widget_.data());
    // Lowered panels are drawn sunken, all others raised, always with a one-pixel line.
    frame->setFrameStyle(QFrame::Panel | (panel_.lowered() ? QFrame::Sunken : QFrame::Raised));
    frame->setLineWidth(1);
  }

 private:
  Panel& panel_;
};

// ---- list box -------------------------------------------------------------------------------

class ListWidget;

// The list's frame drawn once more above its viewport and scroll bars. At a fractional scale
// (1.25, 1.5) those children are rounded out to whole device pixels and cover the frame's right
// and bottom lines, which the list itself paints below them.
class FrameOverlay : public QWidget {
 public:
  explicit FrameOverlay(ListWidget* list);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ListWidget* list_;
};

class ListWidget : public QListWidget {
 public:
  ListWidget(QWidget* parent, std::function<void()> on_dbl_click)
      : QListWidget(parent), on_dbl_click_(std::move(on_dbl_click)) {
    // The overlay is a child of the list, so it is deleted with it; resizeEvent keeps it over the
    // whole list.
    overlay_ = new FrameOverlay(this);
  }
  // drawFrame is protected in QFrame; this lets the overlay paint the list's frame with its own
  // painter.
  void DrawFrameOn(QPainter* painter) { drawFrame(painter); }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // Qt's own handling runs first, so the row under the pointer is current before the callback
    // runs.
    QListWidget::mouseDoubleClickEvent(event);
    on_dbl_click_();
  }
  void resizeEvent(QResizeEvent* event) override {
    QListWidget::resizeEvent(event);
    // After every resize the overlay covers the list again and is raised above the viewport and
    // scroll bars.
    overlay_->setGeometry(rect());
    overlay_->raise();
  }

 private:
  std::function<void()> on_dbl_click_;
  FrameOverlay* overlay_;
};

FrameOverlay::FrameOverlay(ListWidget* list) : QWidget(list), list_(list) {
  // Clicks and wheel events pass through the overlay to the list beneath, and it never takes
  // focus.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void FrameOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  list_->DrawFrameOn(&painter);
}

// Every row the same size: as wide as the widest entry (so the horizontal scroll bar reaches
// the end of every path) and as high as the list's entry height, or the font's. The view asks
// once for all rows, so a long list is laid out without measuring each row again.
class UniformRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Until Measure sets a size, the first row asked for fixes the size of all rows.
    if (!row_size_.isValid()) row_size_ = QStyledItemDelegate::sizeHint(option, index);
    return row_size_;
  }
  void SetRowSize(QSize size) { row_size_ = size; }

 private:
  mutable QSize row_size_;
};

class ListBoxPeer : public QtWidgetPeer {
 public:
  ListBoxPeer(QtBackend& backend, ListBox& list, QWidget* parent)
      : QtWidgetPeer(
            backend, list,
            new ListWidget(parent,
                           [this] { backend_.Dispatch([this] { list_.PerformDblClick(); }); })),
        list_(list) {
    auto* widget = static_cast<QListWidget*>(widget_.data());
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setAcceptDrops(false);
    // With uniform sizes the view asks the delegate for one row's size and uses it for every row.
    widget->setUniformItemSizes(true);
    delegate_ = new UniformRowDelegate(widget);
    widget->setItemDelegate(delegate_);
    QObject::connect(widget, &QListWidget::currentRowChanged, [this](int row) {
      // A row of -1 (no current row) and the row the control already has are not reported.
      if (row < 0 || row == list_.item_index()) return;
      QPointer<QWidget> alive = widget_;
      backend_.Dispatch([this, row] { list_.PerformSelect(row); });
      // Applies kItemIndex again after dispatch so the widget's selection matches the control's
      // item_index.
      if (alive != nullptr) Update(Property::kItemIndex);
    });
  }

 protected:
  void UpdateOwn(Property property) override {
    auto* widget = static_cast<QListWidget*>(widget_.data());
    switch (property) {
      case Property::kItems:
        // A full refill: the widest width is measured again from nothing and the selection is set
        // again from the control.
        widget->clear();
        widest_ = 0;
        Append(widget);
        UpdateOwn(Property::kItemIndex);
        break;
      case Property::kItemsAdded:
        // Only the new entries at the end go in; anything else is a full refill.
        if (widget->count() > list_.count()) return UpdateOwn(Property::kItems);
        Append(widget);
        break;
      case Property::kFont:
        // Every entry is measured again in the new font.
        widest_ = 0;
        Measure(widget, 0);
        break;
      case Property::kItemIndex: {
        const int index = list_.item_index();
        // A negative item_index leaves no current row and nothing selected.
        if (index < 0) {
          widget->setCurrentRow(-1);
          widget->clearSelection();
        } else {
          widget->setCurrentRow(index);
        }
        break;
      }
      default:
        break;
    }
  }

 private:
  // Adds the entries the widget does not show yet, in one insertion.
  void Append(QListWidget* widget) {
    // The rows already shown are assumed to match the control's first items; only those from this
    // index on are added.
    const int first = widget->count();
    QStringList texts;
    texts.reserve(list_.count() - first);
    for (int i = first; i < list_.count(); ++i) {
      texts.append(ToQString(list_.items()[static_cast<size_t>(i)]));
    }
    widget->addItems(texts);
    // Only the new rows are measured, against the widest width seen so far.
    Measure(widget, first);
  }

  // Widens the rows to the entries from `first` on, and sets the height they all take.
  void Measure(QListWidget* widget, int first) {
    const QFontMetrics metrics = widget->fontMetrics();
    for (int i = first; i < widget->count(); ++i) {
      widest_ = std::max(widest_, metrics.horizontalAdvance(widget->item(i)->text()));
    }
    // The text's own margins in the view, on either side.
    const int margin = 2 * (widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    // The control's item_height is used when positive; otherwise the font's line height plus 2.
    const int height = list_.item_height() > 0 ? list_.item_height() : metrics.height() + 2;
    const QSize size(widest_ + margin, height);
    // An unchanged size skips the relayout.
    if (size == row_size_) return;
    row_size_ = size;
    delegate_->SetRowSize(size);
    // The view keeps the size it was told until it lays the rows out again.
    widget->doItemsLayout();
  }

  ListBox& list_;
  UniformRowDelegate* delegate_;
  int widest_ = 0;
  QSize row_size_;
};

// ---- page control and its pages ------------------------------------------------------------

class PageControlPeer : public QtWidgetPeer {
 public:
  PageControlPeer(QtBackend& backend, PageControl& pages, QWidget* parent)
      : QtWidgetPeer(backend, pages, new QTabWidget(parent)), pages_(pages) {
    auto* widget = static_cast<QTabWidget*>(widget_.data());
    // Tabs that do not fit are not given scroll buttons.
    widget->setUsesScrollButtons(false);
    QObject::connect(widget, &QTabWidget::currentChanged, [this](int index) {
      // The tab index is mapped back to its TabSheet. An index with no known sheet, or the sheet
      // already active, is not reported.
      TabSheet* page = PageAt(index);
      if (page == nullptr || page == pages_.active_page()) return;
      QPointer<QWidget> alive = widget_;
      backend_.Dispatch([this, page] { pages_.PerformSelectPage(page); });
      // The active page is applied again afterwards, so the tab shown is the one the control holds
      // active.
      if (alive != nullptr) Update(Property::kActivePage);
    });
  }
  QTabWidget* tabs() const { return static_cast<QTabWidget*>(widget_.data()); }

 protected:
  void UpdateOwn(Property property) override {
    if (property != Property::kActivePage) return;
    TabSheet* active = pages_.active_page();
    if (active == nullptr) return;
    // Pages whose peer is not a Qt widget peer, or whose widget is gone, are not shown.
    if (auto* host = dynamic_cast<QtWidgetPeer*>(active->peer())) {
      if (host->widget() != nullptr) tabs()->setCurrentWidget(host->widget());
    }
  }

 private:
  // Linear search over the control's pages for the one whose peer owns the tab's widget; nullptr
  // when none matches.
  TabSheet* PageAt(int index) const {
    QWidget* page_widget = tabs()->widget(index);
    for (TabSheet* page : pages_.pages()) {
      auto* peer = dynamic_cast<QtWidgetPeer*>(page->peer());
      if (peer != nullptr && peer->widget() == page_widget) return page;
    }
    return nullptr;
  }

  PageControl& pages_;
};

class TabSheetPeer : public QtWidgetPeer {
 public:
  TabSheetPeer(QtBackend& backend, TabSheet& sheet, PageControlPeer& pages)
      : QtWidgetPeer(backend, sheet, new QWidget()), sheet_(sheet), pages_(pages) {
    QTabWidget* tabs = pages_.tabs();
    {
      // Blocked so adding the tab, and making it current, does not fire currentChanged and
      // dispatch a page selection.
      const QSignalBlocker blocker(tabs);
      tabs->addTab(widget_, ToQString(sheet.caption()));
      if (sheet.page_control().active_page() == &sheet) tabs->setCurrentWidget(widget_);
    }
  }

 protected:
  bool HandlesCommon(Property property) const override {
    // The page control places and shows its pages.
    return property != Property::kBounds && property != Property::kVisible;
  }
  void UpdateOwn(Property property) override {
    if (property != Property::kCaption) return;
    QTabWidget* tabs = pages_.tabs();
    // tabs() is null once the page control's widget is gone.
    if (tabs == nullptr) return;
    const int index = tabs->indexOf(widget_);
    // indexOf gives -1 for a widget that is not a tab, which is then left alone.
    if (index >= 0) tabs->setTabText(index, ToQString(sheet_.caption()));
  }

 private:
  TabSheet& sheet_;
  PageControlPeer& pages_;
};

// ---- up-down and scroll bar -----------------------------------------------------------------

// Two arrow buttons side by side (or one above the other when the control is taller than wide).
class UpDownPeer : public QtWidgetPeer {
 public:
  UpDownPeer(QtBackend& backend, UpDown& updown, QWidget* parent)
      : QtWidgetPeer(backend, updown, new QWidget(parent)), updown_(updown) {
    // Both buttons are children of the peer's widget, so they are deleted with it.
    down_ = new QToolButton(widget_);
    up_ = new QToolButton(widget_);
    for (QToolButton* button : {down_, up_}) {
      // Holding a button down repeats its click; the buttons never take the focus.
      button->setAutoRepeat(true);
      button->setFocusPolicy(Qt::NoFocus);
    }
    QObject::connect(down_, &QToolButton::clicked, [this] { Click(UpDownButton::kDown); });
    QObject::connect(up_, &QToolButton::clicked, [this] { Click(UpDownButton::kUp); });
  }

 protected:
  void UpdateOwn(Property property) override {
    // Runs after the common bounds are applied, so the widget's size is the control's. For w = 31,
    // h = 20 the layout is side by side: down gets x 0 with width 15, up gets x 15 with width 16,
    // the odd pixel going to the second button.
    if (property != Property::kBounds) return;
    const int w = widget_->width(), h = widget_->height();
    if (w >= h) {
      down_->setArrowType(Qt::LeftArrow);
      up_->setArrowType(Qt::RightArrow);
      down_->setGeometry(0, 0, w / 2, h);
      up_->setGeometry(w / 2, 0, w - w / 2, h);
    } else {
      up_->setArrowType(Qt::UpArrow);
      down_->setArrowType(Qt::DownArrow);
      up_->setGeometry(0, 0, w, h / 2);
      down_->setGeometry(0, h / 2, w, h - h / 2);
    }
  }

 private:
  void Click(UpDownButton button) {
    backend_.Dispatch([this, button] { updown_.PerformClick(button); });
  }

  UpDown& updown_;
  QToolButton* down_;
  QToolButton* up_;
};

class ScrollBarPeer : public QtWidgetPeer {
 public:
  ScrollBarPeer(QtBackend& backend, ScrollBar& bar, QWidget* parent)
      : QtWidgetPeer(backend, bar, new QScrollBar(Qt::Horizontal, parent)), bar_(bar) {
    auto* widget = static_cast<QScrollBar*>(widget_.data());
    // One step per arrow click and per page click.
    widget->setSingleStep(1);
    widget->setPageStep(1);
    QObject::connect(widget, &QScrollBar::valueChanged, [this](int value) {
      QPointer<QWidget> alive = widget_;
      // The new value is reported as a step from the control's position: at position 4, a value of
      // 7 becomes PerformStep(3). kPosition is then applied again so the bar shows the control's
      // position.
      backend_.Dispatch([this, value] { bar_.PerformStep(value - bar_.position()); });
      if (alive != nullptr) Update(Property::kPosition);
    });
  }

 protected:
  void UpdateOwn(Property property) override {
    auto* widget = static_cast<QScrollBar*>(widget_.data());
    if (property == Property::kBounds) {
      // Runs after the common bounds are applied: a bar at least as wide as it is high is
      // horizontal, otherwise vertical.
      widget->setOrientation(widget->width() >= widget->height() ? Qt::Horizontal : Qt::Vertical);
    } else if (property == Property::kRange) {
      widget->setRange(bar_.min(), bar_.max());
    } else if (property == Property::kPosition) {
      widget->setValue(bar_.position());
    }
  }

 private:
  ScrollBar& bar_;
};

// ---- image ----------------------------------------------------------------------------------

class ImageWidget : public QLabel {
 public:
  ImageWidget(QWidget* parent, std::function<void()> on_dbl_click)
      : QLabel(parent), on_dbl_click_(std::move(on_dbl_click)) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // The event is taken here and QLabel's own handling is not called.
    event->accept();
    on_dbl_click_();
  }

 private:
  std::function<void()> on_dbl_click_;
};

class ImagePeer : public QtWidgetPeer {
 public:
  ImagePeer(QtBackend& backend, Image& image, QWidget* parent)
      : QtWidgetPeer(
            backend, image,
            new ImageWidget(parent,
                            [this] { backend_.Dispatch([this] { image_.PerformDblClick(); }); })),
        image_(image) {}

 protected:
  void UpdateOwn(Property property) override {
    if (property != Property::kPicture) return;
    auto* widget = static_cast<QLabel*>(widget_.data());
    // The picture is converted to a pixmap on every kPicture update; the alignment is set with it,
    // so center is only looked at then.
    widget->setPixmap(QPixmap::fromImage(ToQImage(image_.picture())));
    // A centred picture larger than its control is clipped on every side.
    widget->setAlignment(image_.center() ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
  }

 private:
  Image& image_;
};

template <typename PeerT, typename ControlT>
std::unique_ptr<Peer> Make(QtBackend& backend, Control& control) {
  // The widget is created under the parent the backend gives for this control, and all properties
  // are applied before the peer is returned.
  auto peer = std::make_unique<PeerT>(backend, static_cast<ControlT&>(control),
                                      backend.ParentWidgetFor(control));
  peer->ApplyAll();
  return peer;
}

}  // namespace

std::unique_ptr<Peer> MakeQtControlPeer(QtBackend& backend, Control& control) {
  switch (control.kind()) {
    case ControlKind::kLabel:
      return Make<LabelPeer, Label>(backend, control);
    case ControlKind::kButton:
      return Make<ButtonPeer, Button>(backend, control);
    case ControlKind::kEdit:
      return Make<EditPeer, Edit>(backend, control);
    case ControlKind::kCheckBox:
      return Make<CheckablePeer<CheckBox, QCheckBox>, CheckBox>(backend, control);
    case ControlKind::kRadioButton:
      return Make<CheckablePeer<RadioButton, QRadioButton>, RadioButton>(backend, control);
    case ControlKind::kGroupBox:
      return Make<GroupBoxPeer, GroupBox>(backend, control);
    case ControlKind::kPanel:
      return Make<PanelPeer, Panel>(backend, control);
    case ControlKind::kListBox:
      return Make<ListBoxPeer, ListBox>(backend, control);
    case ControlKind::kPageControl:
      return Make<PageControlPeer, PageControl>(backend, control);
    case ControlKind::kTabSheet: {
      auto& sheet = static_cast<TabSheet&>(control);
      // A tab sheet needs its page control's Qt peer to exist already, since the sheet's widget is
      // added as one of its tabs.
      auto* pages = dynamic_cast<PageControlPeer*>(sheet.page_control().peer());
      if (pages == nullptr) throw std::logic_error("Tab sheet " + control.name() + " has no pages");
      auto peer = std::make_unique<TabSheetPeer>(backend, sheet, *pages);
      // Made here rather than through Make, as its widget's parent is the page control's tab
      // widget.
      peer->ApplyAll();
      return peer;
    }
    case ControlKind::kUpDown:
      return Make<UpDownPeer, UpDown>(backend, control);
    case ControlKind::kScrollBar:
      return Make<ScrollBarPeer, ScrollBar>(backend, control);
    case ControlKind::kImage:
      return Make<ImagePeer, Image>(backend, control);
    case ControlKind::kFolderTree:
      // The folder tree's peer comes from its own factory and gets no ApplyAll here.
      return MakeQtFolderTreePeer(backend, static_cast<FolderTree&>(control));
    // Forms get no peer from this factory; they fall through to the error below.
    case ControlKind::kForm:
      break;
  }
  throw std::logic_error("No Qt peer for control " + control.name());
}

}  // namespace tarvo::ui
