// The peers of the framework's controls on their native Win32 counterparts: STATIC labels,
// BUTTON push buttons, check boxes, radio buttons and group boxes, EDIT, LISTBOX, the tab
// control with a window of our own per page, the up-down and scroll-bar controls, panels and
// pictures of our own window classes.
//
// Check boxes and radio buttons are the non-automatic button styles: Windows never changes their
// state itself; a click is reported to the framework, whose rules decide the new state, which
// comes back through Update.
#pragma once

#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/win32/Win32Peer.h"

namespace tarvo::ui::win32 {

class LabelPeer : public Win32Peer {
 public:
  LabelPeer(Win32Backend& backend, Label& label);
  void Update(Property property) override;

 protected:
  void ApplyBounds() override;
  // A label that sizes itself measures again when the font it follows changes.
  void ApplyFont() override;
  void OnCommand(WORD code) override;
};

class ButtonPeer : public Win32Peer {
 public:
  ButtonPeer(Win32Backend& backend, Button& button);
  void Update(Property property) override;

 protected:
  void OnCommand(WORD code) override;
};

// Check boxes and radio buttons.
class CheckPeer : public Win32Peer {
 public:
  CheckPeer(Win32Backend& backend, Control& control);
  void Update(Property property) override;

 protected:
  void OnCommand(WORD code) override;
  void ApplyBounds() override;
  void ApplyFont() override;

 private:
  bool Checked() const;
};

class EditPeer : public Win32Peer {
 public:
  EditPeer(Win32Backend& backend, Edit& edit);
  void Update(Property property) override;

 protected:
  void OnCommand(WORD code) override;
};

class ListBoxPeer : public Win32Peer {
 public:
  ListBoxPeer(Win32Backend& backend, ListBox& list);
  void Update(Property property) override;

 protected:
  void OnCommand(WORD code) override;
  // A new font resets the entries' height, which the list's own setting then overrides.
  void ApplyFont() override;
  // The entries' text decides the face, not the caption.
  bool LatinText() const override;

 private:
  ListBox& list() const { return static_cast<ListBox&>(control()); }
  // Shows every entry anew.
  void FillItems();
  // Adds the entries the window does not show yet, at its end.
  void AppendItems();
  // Widens the scrollable extent to the widest of `texts` and of the entries measured before.
  void MeasureWidest(const std::vector<std::wstring>& texts);
  void ApplyItemHeight();
  // How far in from the list's left edge an entry's text starts.
  static constexpr int kEntryInset = 3;
  int widest_ = 0;
};

class GroupBoxPeer : public Win32Peer {
 public:
  GroupBoxPeer(Win32Backend& backend, GroupBox& box);
  void Update(Property property) override;
  // Where the title is drawn: this far in from either side of the frame.
  static constexpr int kTitleInset = 8;

 protected:
  void ApplyBounds() override;
  void ApplyFont() override;
  bool OnEraseBackground(HDC dc) override { return FillBackground(dc); }
  bool OnPaint() override;
};

class PanelPeer : public Win32Peer {
 public:
  PanelPeer(Win32Backend& backend, Panel& panel);

 protected:
  bool OnEraseBackground(HDC dc) override { return FillBackground(dc); }
  bool OnPaint() override;
};

class TabSheetPeer;

class PageControlPeer : public Win32Peer {
 public:
  PageControlPeer(Win32Backend& backend, PageControl& pages);
  void Update(Property property) override;
  // A page's window joins (in page order) or changes its caption.
  void AddSheet(TabSheetPeer* sheet);
  void RemoveSheet(TabSheetPeer* sheet);
  void SheetCaptionChanged(TabSheetPeer* sheet);
  // Places every page's window in the display area and shows the active one only.
  void Layout();

 protected:
  bool OnNotify(NMHDR* header, LRESULT& result) override;
  void OnSize() override { Layout(); }
  // The tabs show the pages' captions: ASCII only when all of them are.
  bool LatinText() const override;

 private:
  PageControl& pages() const { return static_cast<PageControl&>(control()); }
  void SyncSelection();
  std::vector<TabSheetPeer*> sheets_;
};

class TabSheetPeer : public Win32Peer {
 public:
  TabSheetPeer(Win32Backend& backend, TabSheet& sheet);
  ~TabSheetPeer() override;
  void Update(Property property) override;
  TabSheet& sheet() const { return static_cast<TabSheet&>(control()); }

 protected:
  bool OnEraseBackground(HDC dc) override { return FillBackground(dc); }
  void ApplyBounds() override {}  // the page control places its pages

 private:
  PageControlPeer* Pages() const;
};

class UpDownPeer : public Win32Peer {
 public:
  UpDownPeer(Win32Backend& backend, UpDown& updown);
  void Update(Property property) override;

 protected:
  bool OnNotify(NMHDR* header, LRESULT& result) override;

 private:
  UpDown& updown() const { return static_cast<UpDown&>(control()); }
  void SyncRange();
};

class ScrollBarPeer : public Win32Peer {
 public:
  ScrollBarPeer(Win32Backend& backend, ScrollBar& bar);
  void Update(Property property) override;

 protected:
  void OnScroll(int code) override;

 private:
  ScrollBar& bar() const { return static_cast<ScrollBar&>(control()); }
  void Sync();
};

// A picture of our own window class: the bitmap's pixels drawn as they are, at the top left or
// centred (then clipped at the edges when larger than the control).
class ImagePeer : public Win32Peer {
 public:
  ImagePeer(Win32Backend& backend, Image& image);
  void Update(Property property) override;

 protected:
  bool OnEraseBackground(HDC dc) override { return FillBackground(dc); }
  bool OnPaint() override;

 private:
  Image& image() const { return static_cast<Image&>(control()); }
};

}  // namespace tarvo::ui::win32
