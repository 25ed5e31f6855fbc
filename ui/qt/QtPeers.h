// Peers of the Qt backend: each control's widget, kept in step with the control's properties.
// A peer reflects state (Update) with the widget's signals blocked, so nothing it sets comes
// back as a user's action; what the user does reaches the control through its Perform* methods,
// dispatched by the backend inside the application's guard, and the widget is then set again
// from the control, which has the last word (a refused click leaves the box as it was).
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/Control.h"

namespace tarvo::ui {

class QtBackend;

// What a parent's peer offers its children: the widget they are placed in.
class QtHost {
 public:
  virtual ~QtHost() = default;
  virtual QWidget* ChildParent() const = 0;
};

// Reflects the properties every control has (placement, visibility, enabled, hint, font,
// colour, tab stop) on `widget`.
void ApplyCommonProperty(QWidget* widget, Control& control, Property property);

// Every property, in an order that lets each one see the ones it depends on (font before an
// auto-sized caption, items before the selection, range before position).
const std::vector<Property>& AllProperties();

class QtWidgetPeer : public Peer, public QtHost {
 public:
  // The peer owns `widget` (it deletes it unless Qt has already, with its parent).
  QtWidgetPeer(QtBackend& backend, Control& control, QWidget* widget);
  ~QtWidgetPeer() override;

  QWidget* widget() const { return widget_; }
  QWidget* ChildParent() const override { return widget_; }
  void Update(Property property) override;
  void RepaintNow() override;
  // Sets the widget from every property of the control (once, when the peer is made).
  void ApplyAll();

 protected:
  // The kind's own properties; the common ones are reflected before this is called.
  virtual void UpdateOwn(Property property) { (void)property; }
  // Whether the common handling applies to `property` (a form places itself, a tab page is
  // placed by its page control).
  virtual bool HandlesCommon(Property property) const {
    (void)property;
    return true;
  }

  QtBackend& backend_;
  Control& control_;
  QPointer<QWidget> widget_;
};

// The peer for any control but a form.
std::unique_ptr<Peer> MakeQtControlPeer(QtBackend& backend, Control& control);

}  // namespace tarvo::ui
