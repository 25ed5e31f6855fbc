// The controls forms are built from. Each is declared as a member of its form class and placed
// in pixels, e.g.
//
//   ui::Label Info{this, "Info"};             // in the class
//   Info.SetPosition(128, 12);                // in the constructor
//   Timer1.on_timer = [this](auto& s) { Timer1Timer(s); };
//
// Event rules, the same for every backend: setting a check box's or radio button's state, or a
// scroll bar's position, from code raises its click or change handler exactly as a user's action
// does, and only when the state really changes; setting an up-down's position from code raises
// nothing. Handlers nest: a handler that changes another control runs that control's handler
// inside its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Bitmap.h"
#include "ui/Control.h"

namespace tarvo::ui {

class Label : public Control {
 public:
  Label(Control* parent, std::string name);
  // Sizes itself to its text (the backend measures it) when on.
  bool auto_size() const { return auto_size_; }
  void SetAutoSize(bool on);

 private:
  bool auto_size_ = true;
};

class Button : public Control {
 public:
  Button(Control* parent, std::string name);
  NotifyEvent on_click;
  // A click: raises on_click, then, when modal_result is set, ends the form's modal show.
  void PerformClick();
  bool is_default() const { return default_; }  // pressed by Enter
  void SetDefault(bool on);
  ModalResult modal_result() const { return modal_result_; }
  void SetModalResult(ModalResult result) { modal_result_ = result; }

 private:
  bool default_ = false;
  ModalResult modal_result_ = ModalResult::kNone;
};

class Edit : public Control {
 public:
  Edit(Control* parent, std::string name);
  // The text is the caption.
  const std::string& text() const { return caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  bool read_only() const { return read_only_; }
  void SetReadOnly(bool on);
  // A user's typing; ignored when read-only.
  void PerformType(const std::string& text);

 private:
  bool read_only_ = false;
};

class CheckBox : public Control {
 public:
  CheckBox(Control* parent, std::string name);
  NotifyEvent on_click;
  bool checked() const { return checked_; }
  // Raises on_click when the state changes.
  void SetChecked(bool checked);
  // A user's click: toggles the state (nothing when disabled or hidden).
  void PerformClick();

 private:
  bool checked_ = false;
};

// Radio buttons with the same parent are one group: checking one unchecks the others (which
// raises nothing for them), then raises its own on_click.
class RadioButton : public Control {
 public:
  RadioButton(Control* parent, std::string name);
  NotifyEvent on_click;
  bool checked() const { return checked_; }
  void SetChecked(bool checked);
  // A user's click: checks it (nothing when disabled, hidden or already checked).
  void PerformClick();

 private:
  bool checked_ = false;
};

class GroupBox : public Control {
 public:
  GroupBox(Control* parent, std::string name);
};

// A container with a bevel (lowered when `lowered`).
class Panel : public Control {
 public:
  Panel(Control* parent, std::string name);
  bool lowered() const { return lowered_; }
  void SetLowered(bool on) { lowered_ = on; }

 private:
  bool lowered_ = false;
};

class ListBox : public Control {
 public:
  ListBox(Control* parent, std::string name);
  const std::vector<std::string>& items() const { return items_; }
  int count() const { return static_cast<int>(items_.size()); }
  void AddItem(const std::string& item);
  // Appends every entry of `items` in one change, so the peer updates once for all of them (a
  // long list at start, a thousand dropped files).
  void AddItems(const std::vector<std::string>& items);
  void DeleteItem(int index);
  void ClearItems();
  // -1 when nothing is selected.
  int item_index() const { return item_index_; }
  // An index outside the items clears the selection. Raises nothing.
  void SetItemIndex(int index);
  // A user's click on item `index`: selects it and raises on_click.
  void PerformSelect(int index);
  NotifyEvent on_click;
  // The height of one entry in pixels; 0 (the start) leaves it to the font.
  int item_height() const { return item_height_; }
  void SetItemHeight(int height);

 private:
  std::vector<std::string> items_;
  int item_index_ = -1;
  int item_height_ = 0;
};

class TabSheet;

class PageControl : public Control {
 public:
  PageControl(Control* parent, std::string name);
  const std::vector<TabSheet*>& pages() const { return pages_; }
  TabSheet* active_page() const { return active_page_; }
  // Raises nothing (as when the program switches pages).
  void SetActivePage(TabSheet* page);
  void AddPage(TabSheet* page);  // called by TabSheet; the first page becomes active
  // A user's click on a page's tab: activates it and raises on_change when it was not active.
  void PerformSelectPage(TabSheet* page);
  NotifyEvent on_change;

 private:
  std::vector<TabSheet*> pages_;
  TabSheet* active_page_ = nullptr;
};

// A page of a PageControl; its caption is the tab's text. Controls on it take it as parent.
class TabSheet : public Control {
 public:
  TabSheet(PageControl* parent, std::string name);
  PageControl& page_control() const { return *page_control_; }

 private:
  PageControl* page_control_;
};

// Arrows that step a position between min and max without wrapping.
class UpDown : public Control {
 public:
  UpDown(Control* parent, std::string name);
  std::function<void(Control& sender, UpDownButton button)> on_click;
  int min() const { return min_; }
  int max() const { return max_; }
  int position() const { return position_; }
  // The position is kept within the range.
  void SetRange(int min, int max);
  // Clamped into min..max. Raises nothing.
  void SetPos(int position);
  // A user's click on an arrow: steps the position (when not at the end), then raises on_click.
  void PerformClick(UpDownButton button);

 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

// Raises on_change whenever its position changes, from code or by the user; the position is kept
// within min and max when either changes.
class ScrollBar : public Control {
 public:
  ScrollBar(Control* parent, std::string name);
  NotifyEvent on_change;
  int min() const { return min_; }
  int max() const { return max_; }
  int position() const { return position_; }
  // A range with max below min throws std::out_of_range.
  void SetMin(int min);
  void SetMax(int max);
  void SetPos(int position);  // clamped into min..max
  // A user's click on an arrow or in the trough: moves by `delta`, within the range.
  void PerformStep(int delta);

 private:
  void SetParams(int position, int min, int max);

 public:
 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

class Image : public Control {
 public:
  Image(Control* parent, std::string name);
  const Bitmap& picture() const { return picture_; }
  // With auto_size on, the control takes the picture's size.
  void SetPicture(Bitmap picture);
  bool auto_size() const { return auto_size_; }
  void SetAutoSize(bool on) { auto_size_ = on; }
  bool center() const { return center_; }
  void SetCenter(bool on);

 private:
  Bitmap picture_;
  bool auto_size_ = false;
  bool center_ = false;
};

// A tree of folders whose content comes from the backend (the shell namespace on Windows, the
// file system elsewhere). Select by path, read the selected path, and two events.
class FolderTree : public Control {
 public:
  FolderTree(Control* parent, std::string name);
  NotifyEvent on_change;  // selection changed (also by SelectPath or when cleared)
  // Expands the tree down to `path` and selects it; when the path does not parse (no such
  // folder) the selection stays; when a level cannot be matched the selection is cleared.
  // Also what a user's choice of a node does. Realizes the form first when needed, since the
  // tree's content lives in the backend.
  void SelectPath(const std::string& path);
  // The full path of the selected folder; "" when nothing is selected.
  std::string SelectedPath() const;
  // Called by the backend (or a test acting as the user) when the selection changed.
  void NotifySelectionChanged();
};

// The peer interface the folder tree needs of a backend.
class FolderTreePeer : public Peer {
 public:
  virtual void SelectPath(const std::string& path) = 0;
  virtual std::string SelectedPath() const = 0;
};

// ---------------------------------------------------------------------------------------------
// Not controls: menus and timers belong to a form but have no placement.

class MenuItem {
 public:
  explicit MenuItem(std::string name, std::string caption = {});
  const std::string& name() const { return name_; }
  const std::string& caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool checked() const { return checked_; }
  void SetChecked(bool checked);  // raises nothing
  // "-" as caption makes a separator.
  bool is_separator() const { return caption_ == "-"; }
  MenuItem& Add(MenuItem& child);
  const std::vector<MenuItem*>& items() const { return items_; }
  MenuItem* parent() const { return parent_; }
  std::function<void(MenuItem& sender)> on_click;
  // A user's choice of the item.
  void PerformClick();
  // Set by the form's menu so changes reach the backend.
  void SetObserver(std::function<void(MenuItem&)> observer) { observer_ = std::move(observer); }

 private:
  std::string name_, caption_;
  bool checked_ = false;
  MenuItem* parent_ = nullptr;
  std::vector<MenuItem*> items_;
  std::function<void(MenuItem&)> observer_;
};

// The menu bar of a form: its top-level items.
class MainMenu {
 public:
  MenuItem& Add(MenuItem& item);
  const std::vector<MenuItem*>& items() const { return items_; }
  // Every item, depth first.
  std::vector<MenuItem*> AllItems() const;

 private:
  std::vector<MenuItem*> items_;
};

class Timer {
 public:
  Timer(Form& owner, std::string name);
  ~Timer();
  const std::string& name() const { return name_; }
  std::function<void(Timer& sender)> on_timer;
  int interval() const { return interval_ms_; }
  void SetInterval(int ms);
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  Form& owner() const { return owner_; }
  // Called by the backend when the interval has passed; runs on_timer inside the guard.
  void Fire();

 private:
  Form& owner_;
  std::string name_;
  int interval_ms_ = 1000;
  bool enabled_ = true;
};

}  // namespace tarvo::ui
