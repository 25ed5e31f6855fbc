/*
 * Keeps each control's place in its parent's child list along with its own property values. Every
 * setter stores the new value and, when it differs (the font excepted), passes the property to
 * Changed. Changed runs the subclass's OnChanged and then tells the peer, if one is attached.
 * form(), CanAct() and font() walk up the parent chain. The child list doubles as tab and creation
 * order, so listing in the constructor and unlisting in the destructor keep it in step with the
 * live controls.
 */
#include "ui/Control.h"

#include <algorithm>

#include "ui/Application.h"
#include "ui/Form.h"

namespace tarvo::ui {

Control::Control(Control* parent, ControlKind kind, std::string name)
    : parent_(parent), kind_(kind), name_(std::move(name)) {
  // Appending here makes construction order the starting tab order; the parent must already be
  // constructed, since its list is written.
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

Control::~Control() {
  // The peer goes first: it may still look at the control while it is torn down.
  peer_.reset();
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    // Erase-remove drops this control from the sibling list, so the parent never lists a destroyed
    // child.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  // Children declared before their parent outlive its list; make them forget it.
  for (Control* child : children_) child->parent_ = nullptr;
}

Form& Control::form() {
  Control* c = this;
  while (c->kind_ != ControlKind::kForm && c->parent_ != nullptr) c = c->parent_;
  return static_cast<Form&>(*c);
}

Application& Control::application() {
  return form().app();
}

void Control::SetBounds(int left, int top, int width, int height) {
  Rect r{left, top, width, height};
  // Equal bounds return early so nothing reaches the peer; SetPosition and SetSize come through
  // here keeping the other two fields.
  if (r == bounds_) return;
  bounds_ = r;
  Changed(Property::kBounds);
}

void Control::SetPosition(int left, int top) {
  SetBounds(left, top, bounds_.width, bounds_.height);
}

void Control::SetSize(int width, int height) {
  SetBounds(bounds_.left, bounds_.top, width, height);
}

void Control::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed(Property::kCaption);
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed(Property::kVisible);
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed(Property::kEnabled);
}

bool Control::CanAct() const {
  // The walk stops before the form, so a hidden or disabled form does not block its controls here,
  // while a control with no form above checks every ancestor.
  for (const Control* c = this; c != nullptr && c->kind_ != ControlKind::kForm; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
  }
  return true;
}

int Control::tab_order() const {
  if (parent_ == nullptr) return 0;
  const auto& siblings = parent_->children_;
  // The index in the parent's list; a parentless control reports 0.
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Control::SetTabOrder(int position) {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  // Removing first makes the list one shorter, so the clamp allows 0..size, where size appends;
  // e.g. with A, B, C, moving C to 5 leaves A, B and inserts C at 2.
  position = std::clamp(position, 0, static_cast<int>(siblings.size()));
  siblings.insert(siblings.begin() + position, this);
}

void Control::SetHint(const std::string& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  Changed(Property::kHint);
}

void Control::SetShowHint(bool show) {
  if (show == show_hint_) return;
  show_hint_ = show;
  // Shares kHint with SetHint, so a peer refreshes the hint whether the text or the switch
  // changed.
  Changed(Property::kHint);
}

const Font& Control::font() const {
  static const Font kDefault;
  // The nearest control with its own font wins, the form included; with none set anywhere, the
  // static default Font is returned, so the reference stays valid.
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (c->font_) return *c->font_;
  }
  return kDefault;
}

void Control::SetFont(const Font& font) {
  // No equality check: setting the same font still reports kFont, and the control then counts as
  // having its own font.
  font_ = font;
  Changed(Property::kFont);
}

void Control::SetColor(Color color) {
  if (color == color_) return;
  color_ = color;
  Changed(Property::kColor);
}

void Control::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  Changed(Property::kTransparent);
}

void Control::SetTabStop(bool tab_stop) {
  if (tab_stop == tab_stop_) return;
  tab_stop_ = tab_stop;
  Changed(Property::kTabStop);
}

void Control::Repaint() {
  if (peer_) peer_->RepaintNow();
}

void Control::AttachPeer(std::unique_ptr<Peer> peer) {
  peer_ = std::move(peer);
}

void Control::PerformDblClick() {
  // For a form CanAct would be true anyway, since its walk stops at the form at once.
  if (kind_ != ControlKind::kForm && !CanAct()) return;
  Raise(on_dbl_click);
}

void Control::Changed(Property property) {
  // OnChanged runs before the peer update, so a subclass can adjust its state before the backend
  // reads it.
  OnChanged(property);
  if (peer_) peer_->Update(property);
}

void Control::Raise(const NotifyEvent& event) {
  // An empty handler is skipped; exceptions from the handler are not caught here.
  if (event) event(*this);
}

Rect FitCaptionBounds(const Rect& designed, int needed, int parent_width) {
  Rect fitted = designed;
  // A caption that fits keeps the designed bounds; the width only grows, never shrinks.
  if (needed <= designed.width) return fitted;
  fitted.width = needed;
  // Moves left only when the parent width is known and the right edge passes it; e.g. left 300,
  // needed 120, parent 400 gives left 280, and needed 500 gives left 0.
  if (parent_width > 0 && fitted.left + needed > parent_width) {
    fitted.left = std::max(0, parent_width - needed);
  }
  return fitted;
}

}  // namespace tarvo::ui
