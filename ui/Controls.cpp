/*
 * Implements the concrete controls, menus and timers. Setters follow the base pattern of ignoring
 * equal values and reporting one Property. The controls' Perform* methods stand for users'
 * actions: they return early when CanAct() is false, then change state and raise the handler.
 * Check boxes, radio buttons and scroll bars raise their handlers from their setters, so code and
 * user changes behave alike, while list boxes, page controls and up-downs raise only from
 * Perform*. Timers join their form's timer list and report every change to the backend, and menu
 * items report changes through an observer that children receive when added.
 */
#include "ui/Controls.h"

#include <algorithm>
#include <stdexcept>

#include "ui/Application.h"
#include "ui/Form.h"

namespace tarvo::ui {

Label::Label(Control* parent, std::string name)
    : Control(parent, ControlKind::kLabel, std::move(name)) {
  // Turned off at construction, as for group boxes, panels, tab sheets and images; no peer is
  // attached yet, so nothing reaches a backend.
  SetTabStop(false);
}

void Label::SetAutoSize(bool on) {
  if (on == auto_size_) return;
  auto_size_ = on;
  // Reported as a bounds change, since auto-size decides how the label is sized.
  Changed(Property::kBounds);
}

// ---------------------------------------------------------------------------------------------

Button::Button(Control* parent, std::string name)
    : Control(parent, ControlKind::kButton, std::move(name)) {}

void Button::PerformClick() {
  if (!CanAct()) return;
  Raise(on_click);
  // The modal result is set after on_click returns, so an exception from the handler leaves the
  // form's modal show running.
  if (modal_result_ != ModalResult::kNone) form().SetModalResult(modal_result_);
}

void Button::SetDefault(bool on) {
  if (on == default_) return;
  default_ = on;
  Changed(Property::kDefault);
}

// ---------------------------------------------------------------------------------------------

Edit::Edit(Control* parent, std::string name)
    : Control(parent, ControlKind::kEdit, std::move(name)) {}

void Edit::SetReadOnly(bool on) {
  if (on == read_only_) return;
  read_only_ = on;
  Changed(Property::kReadOnly);
}

void Edit::PerformType(const std::string& text) {
  // The typed text replaces the whole caption through SetText, which skips an unchanged text.
  if (read_only_ || !CanAct()) return;
  SetText(text);
}

// ---------------------------------------------------------------------------------------------

CheckBox::CheckBox(Control* parent, std::string name)
    : Control(parent, ControlKind::kCheckBox, std::move(name)) {}

void CheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed(Property::kChecked);
  // on_click follows the peer update and comes only after a real change, so setting the same state
  // from code raises nothing.
  Raise(on_click);
}

void CheckBox::PerformClick() {
  if (!CanAct()) return;
  // Toggling through SetChecked makes a user's click raise on_click exactly as a code change does.
  SetChecked(!checked_);
}

// ---------------------------------------------------------------------------------------------

RadioButton::RadioButton(Control* parent, std::string name)
    : Control(parent, ControlKind::kRadioButton, std::move(name)) {}

// Unchecking raises nothing: a user can only ever check a radio button, and the group's other
// buttons go off silently when one comes on.
void RadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed(Property::kChecked);
  // Unchecking stops here, before the group is touched and without raising on_click.
  if (!checked) return;
  if (parent() != nullptr) {
    for (Control* sibling : parent()->children()) {
      if (sibling == this || sibling->kind() != ControlKind::kRadioButton) continue;
      auto* other = static_cast<RadioButton*>(sibling);
      // Siblings are cleared directly rather than through SetChecked, so their on_click stays
      // silent; each still reports kChecked to its own peer.
      if (other->checked_) {
        other->checked_ = false;
        other->Changed(Property::kChecked);
      }
    }
  }
  // Raised after every sibling is off, so the handler sees a single checked button in the group.
  Raise(on_click);
}

void RadioButton::PerformClick() {
  if (!CanAct() || checked_) return;
  SetChecked(true);
}

// ---------------------------------------------------------------------------------------------

GroupBox::GroupBox(Control* parent, std::string name)
    : Control(parent, ControlKind::kGroupBox, std::move(name)) {
  SetTabStop(false);
}

Panel::Panel(Control* parent, std::string name)
    : Control(parent, ControlKind::kPanel, std::move(name)) {
  SetTabStop(false);
}

// ---------------------------------------------------------------------------------------------

ListBox::ListBox(Control* parent, std::string name)
    : Control(parent, ControlKind::kListBox, std::move(name)) {}

void ListBox::SetItemHeight(int height) {
  if (height == item_height_) return;
  item_height_ = height;
  Changed(Property::kItems);  // the entries are laid out again
}

void ListBox::AddItem(const std::string& item) {
  items_.push_back(item);
  // kItemsAdded lets the peer append only the new entry instead of showing the whole list again.
  Changed(Property::kItemsAdded);
}

void ListBox::AddItems(const std::vector<std::string>& items) {
  // An empty batch reports nothing.
  if (items.empty()) return;
  items_.insert(items_.end(), items.begin(), items.end());
  Changed(Property::kItemsAdded);
}

void ListBox::DeleteItem(int index) {
  // Unlike SetItemIndex, a bad index throws std::out_of_range rather than being ignored.
  if (index < 0 || index >= count()) throw std::out_of_range("List index out of bounds");
  items_.erase(items_.begin() + index);
  Changed(Property::kItems);
  // The selection follows its item; the deleted item's selection is gone.
  if (item_index_ == index) {
    item_index_ = -1;
    Changed(Property::kItemIndex);
  } else if (item_index_ > index) {
    // E.g. items A, B, C with C selected (2): deleting 0 moves the selection to 1, still C.
    --item_index_;
    Changed(Property::kItemIndex);
  }
}

void ListBox::ClearItems() {
  items_.clear();
  item_index_ = -1;
  // Both changes are reported even when nothing was selected: the items first, then the cleared
  // index.
  Changed(Property::kItems);
  Changed(Property::kItemIndex);
}

void ListBox::SetItemIndex(int index) {
  // Any index out of range, negative ones included, becomes -1; e.g. 5 on a three-item list clears
  // the selection.
  if (index < 0 || index >= count()) index = -1;
  if (index == item_index_) return;
  item_index_ = index;
  Changed(Property::kItemIndex);
}

void ListBox::PerformSelect(int index) {
  // An out-of-range click is ignored rather than clearing; on_click is raised even when the item
  // was already selected, because SetItemIndex returning early does not stop it.
  if (!CanAct() || index < 0 || index >= count()) return;
  SetItemIndex(index);
  Raise(on_click);
}

// ---------------------------------------------------------------------------------------------

PageControl::PageControl(Control* parent, std::string name)
    : Control(parent, ControlKind::kPageControl, std::move(name)) {}

void PageControl::SetActivePage(TabSheet* page) {
  if (page == active_page_) return;
  // nullptr is accepted and clears the active page; any other page must already be in pages_.
  if (page != nullptr && std::find(pages_.begin(), pages_.end(), page) == pages_.end()) {
    throw std::invalid_argument("Page is not on " + name());
  }
  active_page_ = page;
  Changed(Property::kActivePage);
}

void PageControl::AddPage(TabSheet* page) {
  pages_.push_back(page);
  if (active_page_ == nullptr) active_page_ = page;
  // Reported for every added page, even when the active page stays the same.
  Changed(Property::kActivePage);
}

void PageControl::PerformSelectPage(TabSheet* page) {
  // Only the page control's own CanAct is checked; on_change follows the switch.
  if (!CanAct() || page == active_page_) return;
  SetActivePage(page);
  Raise(on_change);
}

TabSheet::TabSheet(PageControl* parent, std::string name)
    : Control(parent, ControlKind::kTabSheet, std::move(name)), page_control_(parent) {
  SetTabStop(false);
  // The first sheet constructed on a page control becomes its active page.
  parent->AddPage(this);
}

// ---------------------------------------------------------------------------------------------

UpDown::UpDown(Control* parent, std::string name)
    : Control(parent, ControlKind::kUpDown, std::move(name)) {}

void UpDown::SetRange(int min, int max) {
  min_ = min;
  // A max below min is raised to min instead of throwing; e.g. SetRange(10, 5) gives 10..10 and
  // moves position 0 to 10, which is not reported as kPosition.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  Changed(Property::kRange);
}

void UpDown::SetPos(int position) {
  // Clamping first means a step past an end leaves the position unchanged and reports nothing.
  position = std::clamp(position, min_, max_);
  if (position == position_) return;
  position_ = position;
  Changed(Property::kPosition);
}

void UpDown::PerformClick(UpDownButton button) {
  if (!CanAct()) return;
  // At max, an up click clamps back to max, so SetPos changes nothing while on_click still runs.
  SetPos(position_ + (button == UpDownButton::kUp ? 1 : -1));
  // The arrow raises its event even at the end of the range, as the native control does.
  if (on_click) on_click(*this, button);
}

// ---------------------------------------------------------------------------------------------

ScrollBar::ScrollBar(Control* parent, std::string name)
    : Control(parent, ControlKind::kScrollBar, std::move(name)) {}

void ScrollBar::SetMin(int min) {
  // Each setter keeps the other two values and goes through SetParams, so the same range check and
  // clamp apply.
  SetParams(position_, min, max_);
}
void ScrollBar::SetMax(int max) {
  SetParams(position_, min_, max);
}
void ScrollBar::SetPos(int position) {
  SetParams(position, min_, max_);
}

void ScrollBar::PerformStep(int delta) {
  if (!CanAct()) return;
  // The sum is clamped in SetParams; on_change is raised only if the position really moved.
  SetPos(position_ + delta);
}

void ScrollBar::SetParams(int position, int min, int max) {
  // Checked before anything is stored, so a failing call leaves range and position as they were.
  if (max < min) throw std::out_of_range("Scroll bar property out of range");
  // The position is clamped to the new range; e.g. max from 100 to 50 with position 80 reports
  // kRange, then kPosition, and raises on_change for the move to 50.
  position = std::clamp(position, min, max);
  if (min != min_ || max != max_) {
    min_ = min;
    max_ = max;
    Changed(Property::kRange);
  }
  if (position == position_) return;
  position_ = position;
  Changed(Property::kPosition);
  Raise(on_change);
}

// ---------------------------------------------------------------------------------------------

Image::Image(Control* parent, std::string name)
    : Control(parent, ControlKind::kImage, std::move(name)) {
  SetTabStop(false);
}

void Image::SetPicture(Bitmap picture) {
  picture_ = std::move(picture);
  // An empty picture leaves the size as it was; a resize reports kBounds before kPicture.
  if (auto_size_ && !picture_.empty()) SetSize(picture_.width(), picture_.height());
  Changed(Property::kPicture);
}

void Image::SetCenter(bool on) {
  if (on == center_) return;
  center_ = on;
  // Centering changes how the picture is drawn, so it shares kPicture.
  Changed(Property::kPicture);
}

// ---------------------------------------------------------------------------------------------

FolderTree::FolderTree(Control* parent, std::string name)
    : Control(parent, ControlKind::kFolderTree, std::move(name)) {}

void FolderTree::SelectPath(const std::string& path) {
  // If realizing still leaves no FolderTreePeer, the call does nothing.
  if (peer() == nullptr) form().Realize();
  if (auto* tree = dynamic_cast<FolderTreePeer*>(peer())) tree->SelectPath(path);
}

std::string FolderTree::SelectedPath() const {
  auto* tree = dynamic_cast<const FolderTreePeer*>(peer());
  // Without a FolderTreePeer, e.g. before the form is realized, the result is an empty string.
  return tree != nullptr ? tree->SelectedPath() : std::string();
}

void FolderTree::NotifySelectionChanged() {
  // Nothing here checks CanAct; the caller decides when the selection changed.
  Raise(on_change);
}

// ---------------------------------------------------------------------------------------------

MenuItem::MenuItem(std::string name, std::string caption)
    : name_(std::move(name)), caption_(std::move(caption)) {}

void MenuItem::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  // Caption and check changes go to the same observer; unchanged values call nothing.
  if (observer_) observer_(*this);
}

void MenuItem::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (observer_) observer_(*this);
}

MenuItem& MenuItem::Add(MenuItem& child) {
  child.parent_ = this;
  // The child copies the parent's current observer, so an observer set on the parent later does
  // not reach children added earlier.
  child.observer_ = observer_;
  items_.push_back(&child);
  return child;
}

void MenuItem::PerformClick() {
  // A separator raises nothing when chosen.
  if (is_separator()) return;
  if (on_click) on_click(*this);
}

MenuItem& MainMenu::Add(MenuItem& item) {
  items_.push_back(&item);
  return item;
}

namespace {
void CollectItems(const std::vector<MenuItem*>& items, std::vector<MenuItem*>& out) {
  for (MenuItem* item : items) {
    out.push_back(item);
    // Each item comes before its children; e.g. File {Open, Save}, Edit gives File, Open, Save,
    // Edit.
    CollectItems(item->items(), out);
  }
}
}  // namespace

std::vector<MenuItem*> MainMenu::AllItems() const {
  std::vector<MenuItem*> all;
  CollectItems(items_, all);
  return all;
}

// ---------------------------------------------------------------------------------------------

// A timer is enabled from the moment its form is built, with a one-second interval: it does not
// wait for the form to be shown.
Timer::Timer(Form& owner, std::string name) : owner_(owner), name_(std::move(name)) {
  // Joins the form's list and is announced to the backend at once, with the default 1000 ms and
  // enabled.
  owner_.timers_.push_back(this);
  owner_.app().backend().TimerChanged(*this);
}

Timer::~Timer() {
  // The backend is told before the timer leaves the form's list.
  owner_.app().backend().TimerRemoved(*this);
  auto& timers = owner_.timers_;
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void Timer::SetInterval(int ms) {
  if (ms == interval_ms_) return;
  interval_ms_ = ms;
  // Every real change of interval or enabled state goes to the backend through the same
  // TimerChanged call.
  owner_.app().backend().TimerChanged(*this);
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  owner_.app().backend().TimerChanged(*this);
}

void Timer::Fire() {
  // on_timer runs inside the application's Guarded call; an unset handler does nothing.
  owner_.app().Guarded([this] {
    if (on_timer) on_timer(*this);
  });
}

}  // namespace tarvo::ui
