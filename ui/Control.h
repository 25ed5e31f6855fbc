// The base of every visible element of a form: name, placement, caption, visibility, font and
// colour, and the tree of parents and children. A backend gives each control a native peer
// (Peer) once its form is realized and is told of every later property change.
//
// Ownership: a control is a member (or owned child) of its form class; the parent does not own
// its children, it only lists them. A control outlives nothing it points to.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Types.h"

namespace tarvo::ui {

class Application;
class Form;
class Peer;

// Which property of a control changed; peers update only that.
enum class Property {
  kBounds,
  kCaption,
  kVisible,
  kEnabled,
  kHint,
  kFont,
  kColor,
  kTransparent,
  kChecked,
  kItems,       // the entries changed in any way: a peer shows them all again
  kItemsAdded,  // entries were appended; the ones before them are as the peer shows them
  kItemIndex,
  kRange,
  kPosition,
  kReadOnly,
  kActivePage,
  kPicture,
  kMenu,
  kTabStop,
  kDefault,
  kAcceptFiles,
};

enum class ControlKind {
  kForm,
  kLabel,
  kButton,
  kEdit,
  kCheckBox,
  kRadioButton,
  kGroupBox,
  kPanel,
  kListBox,
  kPageControl,
  kTabSheet,
  kUpDown,
  kScrollBar,
  kImage,
  kFolderTree,
};

// A handler that only needs to know who raised it.
using NotifyEvent = std::function<void(class Control& sender)>;

class Control {
 public:
  Control(Control* parent, ControlKind kind, std::string name);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  Control* parent() const { return parent_; }
  const std::vector<Control*>& children() const { return children_; }
  // The form this control lies on (itself for a form).
  Form& form();
  Application& application();

  const Rect& bounds() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  void SetPosition(int left, int top);
  void SetSize(int width, int height);
  int left() const { return bounds_.left; }
  int top() const { return bounds_.top; }
  int width() const { return bounds_.width; }
  int height() const { return bounds_.height; }

  // Caption of labels, buttons, check boxes, group boxes, tab sheets, forms; text of an edit.
  const std::string& caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  // Own visibility; a control shows when it and all its parents are visible.
  bool visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Whether a user could reach the control: it and every parent up to (not including) its form
  // are visible and enabled. Pages of a page control count as visible whichever is active, so
  // tests need not switch tabs before acting. The Perform* methods of users' actions do nothing
  // when this is false.
  bool CanAct() const;

  const std::string& hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool show_hint() const { return show_hint_; }
  void SetShowHint(bool show);

  // The control's own font, or its parent's (the form's) when none is set.
  const Font& font() const;
  bool has_own_font() const { return font_.has_value(); }
  void SetFont(const Font& font);

  Color color() const { return color_; }
  void SetColor(Color color);
  bool transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  bool tab_stop() const { return tab_stop_; }
  void SetTabStop(bool tab_stop);
  // The place of the control among its parent's children, which is the order the Tab key
  // follows (and the order the backend creates the native controls in). Starts as the order of
  // construction; setting it moves the control there (clamped), shifting the siblings after it.
  // Set while the form is built, before it is realized.
  int tab_order() const;
  void SetTabOrder(int position);

  // Repaints the control at once, so a change shows while the program is busy.
  void Repaint();

  // Set by the backend when the form is realized; the framework reports changes to it.
  Peer* peer() const { return peer_.get(); }
  void AttachPeer(std::unique_ptr<Peer> peer);

  // Double click on the control (a form: on its free client area).
  NotifyEvent on_dbl_click;
  // What a user's double click does; backends and tests call it.
  virtual void PerformDblClick();

 protected:
  // Reports a change to the peer, after OnChanged.
  void Changed(Property property);
  // Lets a subclass follow its own property changes (a form keeps its client size and its
  // window's visibility in step).
  virtual void OnChanged(Property property) { (void)property; }
  // Raises `event` with this control as sender, if it is set. Exceptions propagate to the
  // caller: the guard sits where the backend dispatches a user's action.
  void Raise(const NotifyEvent& event);

 private:
  Control* parent_;
  ControlKind kind_;
  std::string name_;
  std::vector<Control*> children_;
  Rect bounds_;
  std::string caption_;
  bool visible_ = true;
  bool enabled_ = true;
  std::string hint_;
  bool show_hint_ = false;
  std::optional<Font> font_;
  Color color_ = kButtonFace;
  bool transparent_ = false;
  bool tab_stop_ = true;
  std::unique_ptr<Peer> peer_;
};

// The sizes the forms set assume kDesignFontName, which the system may not have. Where a control
// that shows its caption on one line would cut it (the caption, with a check mark or a frame's
// inset, is `needed` pixels wide in the font really used), it grows to that width, and where its
// parent's client area (`parent_width` pixels; 0 when not known yet) ends first, it moves left so
// the caption stays whole. Bounds that fit come back as they are.
Rect FitCaptionBounds(const Rect& designed, int needed, int parent_width);

// What a backend attaches to each control: told of property changes, asked to repaint now.
// Controls whose behaviour lives in the backend (the folder tree) have richer peers.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual void Update(Property property) = 0;
  virtual void RepaintNow() {}
};

}  // namespace tarvo::ui
