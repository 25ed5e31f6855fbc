/*
 * Win32 peers for the framework's controls: each constructor creates a native child window, either
 * of a stock class (STATIC, BUTTON, EDIT, LISTBOX, tab control, up-down, scroll bar) or of
 * kPanelClass or kImageClass, and Update(property) pushes a framework change into that window,
 * passing properties it does not handle to Win32Peer::Update. User input arrives through
 * OnCommand, OnNotify or OnScroll, is handed to the framework through Act, and the framework's
 * resulting state is then written back into the window, so what shows is always the framework's
 * state. Tab sheet peers register with their parent's PageControlPeer, which keeps its tabs in the
 * same order as its sheets_ list, sizes each sheet to the tab area and shows only the active one.
 * List boxes and page controls check whether all their text is ASCII and reapply the font when
 * that differs from latin_font_.
 */
#include "ui/win32/ControlPeers.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/WideText.h"
#include "ui/Application.h"
#include "ui/win32/GdiCache.h"
#include "ui/win32/Win32Backend.h"

namespace tarvo::ui::win32 {

using platform::win32::Narrow;
using platform::win32::Widen;

namespace {

// Between a check box's box (or a radio button's circle) and its text, with room for the focus
// rectangle drawn around the text.
constexpr int kCheckTextGap = 6;

// Asks for the length first and allocates one more character for the terminator GetWindowTextW
// writes, then trims it, so that "abc" comes back as three characters and compares equal to a
// framework caption.
std::string WindowText(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return Narrow(text);
}

}  // namespace

// ---- Label ------------------------------------------------------------------------------------

LabelPeer::LabelPeer(Win32Backend& backend, Label& label) : Win32Peer(backend, label) {
  // SS_NOTIFY: a label takes its own double clicks instead of passing them to the window below.
  CreateChild(L"STATIC", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0);
}

// A new caption can change an auto-sized label's size, so the bounds are recomputed and the whole
// window is repainted with its background erased.
void LabelPeer::Update(Property property) {
  Win32Peer::Update(property);
  if (hwnd() == nullptr) return;
  if (property == Property::kCaption) {
    ApplyBounds();
    InvalidateRect(hwnd(), nullptr, TRUE);
  }
}

// Labels that are not auto-sized fit their caption with no extra width; auto-sized ones keep their
// position from the scaled bounds and take their size from the caption as drawn in the label's own
// font.
void LabelPeer::ApplyBounds() {
  auto& label = static_cast<Label&>(control());
  const Rect r = backend().Scale(label.bounds());
  if (!label.auto_size()) {
    ApplyBoundsFittingCaption(0);
    return;
  }
  HDC dc = GetDC(hwnd());
  HGDIOBJ old = SelectObject(dc, DrawingFont());
  std::wstring text = Widen(label.caption());
  RECT rc{0, 0, 0, 0};
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // An empty caption is not measured, which leaves the width at 0 and only the font's line height.
  if (!text.empty())
    DrawTextW(dc, text.c_str(), -1, &rc, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(hwnd(), dc);
  // At least one line tall: with tmHeight 16, a two-line caption measuring 32 high gives 32, and
  // an empty caption (rc.bottom 0) gives 16.
  int height = std::max<int>(rc.bottom, metrics.tmHeight);
  SetWindowPos(hwnd(), nullptr, r.left, r.top, rc.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The measured size depends on the font, so the bounds follow once the base class has applied it.
void LabelPeer::ApplyFont() {
  Win32Peer::ApplyFont();
  ApplyBounds();
  InvalidateRect(hwnd(), nullptr, TRUE);
}

// The label only sends STN_DBLCLK because it was created with SS_NOTIFY.
void LabelPeer::OnCommand(WORD code) {
  if (code == STN_DBLCLK) Act([this] { control().PerformDblClick(); });
}

// ---- Button -----------------------------------------------------------------------------------

ButtonPeer::ButtonPeer(Win32Backend& backend, Button& button) : Win32Peer(backend, button) {
  // The default style is only chosen here at creation; later changes arrive as Property::kDefault.
  CreateChild(L"BUTTON", button.is_default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 0);
}

void ButtonPeer::Update(Property property) {
  // BM_SETSTYLE with TRUE redraws the button; this property is handled entirely here, without the
  // base class.
  if (property == Property::kDefault && hwnd() != nullptr) {
    bool is_default = static_cast<Button&>(control()).is_default();
    SendMessageW(hwnd(), BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    return;
  }
  Win32Peer::Update(property);
}

void ButtonPeer::OnCommand(WORD code) {
  if (code == BN_CLICKED) Act([this] { static_cast<Button&>(control()).PerformClick(); });
}

// ---- CheckBox, RadioButton ----------------------------------------------------------------------

CheckPeer::CheckPeer(Win32Backend& backend, Control& control) : Win32Peer(backend, control) {
  bool radio = control.kind() == ControlKind::kRadioButton;
  // Plain BS_CHECKBOX and BS_RADIOBUTTON, not the automatic styles, so Windows never toggles the
  // mark itself on a click; the peer always sets it from the framework.
  CreateChild(L"BUTTON", radio ? BS_RADIOBUTTON : BS_CHECKBOX, 0);
  if (hwnd() != nullptr)
    SendMessageW(hwnd(), BM_SETCHECK, Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Reads the checked state from whichever framework type the control's kind names.
bool CheckPeer::Checked() const {
  if (control().kind() == ControlKind::kRadioButton) {
    return static_cast<RadioButton&>(control()).checked();
  }
  return static_cast<CheckBox&>(control()).checked();
}

void CheckPeer::Update(Property property) {
  if (property == Property::kChecked && hwnd() != nullptr) {
    SendMessageW(hwnd(), BM_SETCHECK, Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    return;
  }
  Win32Peer::Update(property);
  // A new caption changes the width the check box needs, so its bounds are fitted again.
  if (property == Property::kCaption && hwnd() != nullptr) ApplyBounds();
}

void CheckPeer::ApplyBounds() {
  // The box or circle, and the gap Windows leaves between it and the text.
  // The box follows the system's density already; the gap is a designed length.
  ApplyBoundsFittingCaption(GetSystemMetrics(SM_CXMENUCHECK) + backend().Scale(kCheckTextGap), true,
                            GetSystemMetrics(SM_CYMENUCHECK));
}

void CheckPeer::ApplyFont() {
  Win32Peer::ApplyFont();
  ApplyBounds();
}

void CheckPeer::OnCommand(WORD code) {
  // Only clicks matter; any other notification is ignored.
  if (code != BN_CLICKED) return;
  Act([this] {
    if (control().kind() == ControlKind::kRadioButton) {
      static_cast<RadioButton&>(control()).PerformClick();
    } else {
      static_cast<CheckBox&>(control()).PerformClick();
    }
  });
  // The state shown is the framework's, whatever the click did to it.
  if (hwnd() != nullptr)
    SendMessageW(hwnd(), BM_SETCHECK, Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
}

// ---- Edit -------------------------------------------------------------------------------------

EditPeer::EditPeer(Win32Backend& backend, Edit& edit) : Win32Peer(backend, edit) {
  // Read-only is set here only at creation; later changes go through EM_SETREADONLY in Update.
  DWORD style = ES_AUTOHSCROLL | ES_LEFT | (edit.read_only() ? ES_READONLY : 0);
  updating_ = true;  // the window's first text is not the user's typing
  CreateChild(L"EDIT", style, WS_EX_CLIENTEDGE);
  updating_ = false;
}

void EditPeer::Update(Property property) {
  if (hwnd() == nullptr) return;
  // Read-only is handled here alone and never reaches the base class.
  if (property == Property::kReadOnly) {
    SendMessageW(hwnd(), EM_SETREADONLY, static_cast<Edit&>(control()).read_only(), 0);
    InvalidateRect(hwnd(), nullptr, TRUE);
    return;
  }
  // The user's own typing comes back as a caption change; leave the caret where it is.
  if (property == Property::kCaption && WindowText(hwnd()) == control().caption()) return;
  Win32Peer::Update(property);
}

// EN_CHANGE while the peer itself is writing the text is ignored, and so is text already equal to
// the caption, which is how the framework's own updates echo back.
void EditPeer::OnCommand(WORD code) {
  if (code != EN_CHANGE || updating_) return;
  std::string text = WindowText(hwnd());
  if (text == control().caption()) return;
  Act([this, &text] { static_cast<Edit&>(control()).PerformType(text); });
  // When the framework did not keep the typed text, the window is rewritten: if the caption stays
  // "12" after the user typed "12a", the texts differ, the equality check in Update passes, and
  // Win32Peer::Update puts "12" back.
  if (hwnd() != nullptr && WindowText(hwnd()) != control().caption()) Update(Property::kCaption);
}

// ---- ListBox ----------------------------------------------------------------------------------

ListBoxPeer::ListBoxPeer(Win32Backend& backend, ListBox& list) : Win32Peer(backend, list) {
  // A horizontal scroll bar when an entry is wider than the list: a path is never cut short.
  CreateChild(L"LISTBOX",
              LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL,
              WS_EX_CLIENTEDGE);
  // The entries the list already holds are shown at once.
  if (hwnd() != nullptr) FillItems();
}

// True only when every byte of every entry is below 0x80; any multi-byte UTF-8 character makes it
// false, and an empty list counts as true.
bool ListBoxPeer::LatinText() const {
  for (const std::string& item : list().items()) {
    for (char c : item) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
  }
  return true;
}

void ListBoxPeer::FillItems() {
  // The base ApplyFont is used here, not this class's, because the full remeasure happens in
  // AppendItems below.
  if (LatinText() != latin_font_) Win32Peer::ApplyFont();
  SendMessageW(hwnd(), WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd(), LB_RESETCONTENT, 0, 0);
  // Every entry is measured again after the reset, and MeasureWidest only ever raises widest_, so
  // it starts from zero.
  widest_ = 0;
  AppendItems();
  // The selection comes from the framework's item index, not from what the list held before the
  // reset.
  SendMessageW(hwnd(), LB_SETCURSEL, static_cast<WPARAM>(list().item_index()), 0);
  // Reapplied after the refill, since a font change puts the entries' height back to the font's.
  ApplyItemHeight();
  SendMessageW(hwnd(), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd(), nullptr, TRUE);
}

// Adds only the entries past those the window already holds: with 3 shown and 5 items, items 3 and
// 4 go in, and after LB_RESETCONTENT all of them do.
void ListBoxPeer::AppendItems() {
  const int shown = static_cast<int>(SendMessageW(hwnd(), LB_GETCOUNT, 0, 0));
  const std::vector<std::string>& items = list().items();
  if (shown >= static_cast<int>(items.size())) return;
  std::vector<std::wstring> texts;
  texts.reserve(items.size() - static_cast<size_t>(shown));
  size_t chars = 0;
  for (size_t i = static_cast<size_t>(shown); i < items.size(); ++i) {
    texts.push_back(Widen(items[i]));
    // One more character per entry for its terminator.
    chars += texts.back().size() + 1;
  }
  // Room for all of them at once instead of growing the list's storage entry by entry.
  SendMessageW(hwnd(), LB_INITSTORAGE, texts.size(), chars * sizeof(wchar_t));
  for (const std::wstring& text : texts) {
    SendMessageW(hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Only the new entries are measured; widest_ keeps the width of those already in the list.
  MeasureWidest(texts);
}

// widest_ is a running maximum over every call, so a full remeasure needs it set to zero first.
void ListBoxPeer::MeasureWidest(const std::vector<std::wstring>& texts) {
  HDC dc = GetDC(hwnd());
  HGDIOBJ old = SelectObject(dc, DrawingFont());
  for (const std::wstring& text : texts) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    widest_ = std::max<int>(widest_, size.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd(), dc);
  // The list draws each entry a few pixels in from its left edge; the same again at the end.
  SendMessageW(hwnd(), LB_SETHORIZONTALEXTENT,
               static_cast<WPARAM>(widest_ + 2 * backend().Scale(kEntryInset)), 0);
}

// A new font changes both the entry height and every entry's width, so both are redone, the widths
// from zero.
void ListBoxPeer::ApplyFont() {
  Win32Peer::ApplyFont();
  ApplyItemHeight();
  // The entries' widths change with the font.
  std::vector<std::wstring> texts;
  texts.reserve(list().items().size());
  for (const std::string& item : list().items()) texts.push_back(Widen(item));
  widest_ = 0;
  MeasureWidest(texts);
}

void ListBoxPeer::ApplyItemHeight() {
  // A new font sets the entries' height to its own; the list's height wins over it.
  if (list().item_height() > 0) {
    SendMessageW(hwnd(), LB_SETITEMHEIGHT, 0, MAKELPARAM(backend().Scale(list().item_height()), 0));
  }
}

void ListBoxPeer::Update(Property property) {
  if (hwnd() == nullptr) return;
  switch (property) {
    case Property::kItems:
      FillItems();
      return;
    case Property::kItemsAdded:
      // Only the new entries at the end go in; fewer entries than shown is a full refill.
      if (SendMessageW(hwnd(), LB_GETCOUNT, 0, 0) > list().count()) {
        FillItems();
        return;
      }
      // An entry that needs the Japanese face changes the font of them all.
      if (LatinText() != latin_font_) {
        FillItems();
        return;
      }
      // Drawing is held off during the appends and the list is repainted once they are done.
      SendMessageW(hwnd(), WM_SETREDRAW, FALSE, 0);
      AppendItems();
      SendMessageW(hwnd(), WM_SETREDRAW, TRUE, 0);
      InvalidateRect(hwnd(), nullptr, TRUE);
      return;
    case Property::kItemIndex:
      // Only the selection changes; the entries stay as they are.
      SendMessageW(hwnd(), LB_SETCURSEL, static_cast<WPARAM>(list().item_index()), 0);
      return;
    default:
      Win32Peer::Update(property);
  }
}

void ListBoxPeer::OnCommand(WORD code) {
  if (code == LBN_SELCHANGE) {
    int index = static_cast<int>(SendMessageW(hwnd(), LB_GETCURSEL, 0, 0));
    Act([this, index] { list().PerformSelect(index); });
    if (hwnd() != nullptr) {
      // The framework may refuse or change the selection, so the window is set back to the
      // framework's index.
      SendMessageW(hwnd(), LB_SETCURSEL, static_cast<WPARAM>(list().item_index()), 0);
    }
  } else if (code == LBN_DBLCLK) {
    Act([this] { list().PerformDblClick(); });
  }
}

// ---- GroupBox, Panel --------------------------------------------------------------------------

// A window of our own that draws the etched frame and its caption: the controls inside it are
// its children, and the BUTTON class's group box paints badly around children of its own.
GroupBoxPeer::GroupBoxPeer(Win32Backend& backend, GroupBox& box) : Win32Peer(backend, box) {
  // WS_CLIPCHILDREN keeps the frame's painting off the controls inside, and WS_EX_CONTROLPARENT
  // lets dialog keyboard navigation go into them.
  CreateChild(kPanelClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
  RaiseAboveEarlierSiblings();
}

void GroupBoxPeer::Update(Property property) {
  Win32Peer::Update(property);
  if (property == Property::kCaption && hwnd() != nullptr) {
    ApplyBounds();
    InvalidateRect(hwnd(), nullptr, TRUE);
  }
}

// Wide enough for the caption plus its scaled inset on both sides.
void GroupBoxPeer::ApplyBounds() {
  ApplyBoundsFittingCaption(2 * backend().Scale(kTitleInset));
}

void GroupBoxPeer::ApplyFont() {
  Win32Peer::ApplyFont();
  ApplyBounds();
}

bool GroupBoxPeer::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd(), &ps);
  RECT rc;
  GetClientRect(hwnd(), &rc);
  HGDIOBJ old = SelectObject(dc, DrawingFont());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  RECT frame = rc;
  // The frame starts half a text line down, so the etched line runs through the middle of the
  // caption; with tmHeight 16 it starts at y 8 and the caption occupies 0 to 16.
  frame.top = metrics.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  std::wstring text = Widen(control().caption());
  if (!text.empty()) {
    SetBkColor(dc, ToColorRef(EffectiveBackground()));
    // The caption is drawn opaque in the background colour, which hides the frame's line behind
    // the text.
    SetBkMode(dc, OPAQUE);
    SetTextColor(
        dc, control().enabled() ? ToColorRef(control().font().color) : GetSysColor(COLOR_GRAYTEXT));
    const int inset = backend().Scale(kTitleInset);
    RECT caption{inset, 0, rc.right - inset, metrics.tmHeight};
    DrawTextW(dc, text.c_str(), -1, &caption, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, old);
  EndPaint(hwnd(), &ps);
  return true;
}

PanelPeer::PanelPeer(Win32Backend& backend, Panel& panel) : Win32Peer(backend, panel) {
  CreateChild(kPanelClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
  RaiseAboveEarlierSiblings();
}

bool PanelPeer::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd(), &ps);
  RECT rc;
  GetClientRect(hwnd(), &rc);
  bool lowered = static_cast<Panel&>(control()).lowered();
  // A lowered panel gets a sunken outer edge, any other a raised inner one.
  DrawEdge(dc, &rc, lowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  EndPaint(hwnd(), &ps);
  return true;
}

// ---- PageControl, TabSheet --------------------------------------------------------------------

PageControlPeer::PageControlPeer(Win32Backend& backend, PageControl& pages)
    : Win32Peer(backend, pages) {
  // Multi-line tabs wrap into rows instead of scrolling, and WS_CLIPCHILDREN keeps the tab control
  // from painting over its sheets.
  CreateChild(WC_TABCONTROLW, TCS_MULTILINE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

// The tab goes in at the end, at the index the sheet gets in sheets_, so tab index and sheet index
// stay the same.
void PageControlPeer::AddSheet(TabSheetPeer* sheet) {
  std::wstring text = Widen(sheet->sheet().caption());
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  // The tab control takes the text while the message runs, and the wide string lives until after
  // it returns.
  item.pszText = text.data();
  int index = static_cast<int>(sheets_.size());
  SendMessageW(hwnd(), TCM_INSERTITEMW, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&item));
  sheets_.push_back(sheet);
  if (LatinText() != latin_font_) ApplyFont();
  SyncSelection();
  Layout();
}

// Deletes the tab at the sheet's own index, keeping tabs and sheets_ aligned; a sheet that was
// never added is ignored.
void PageControlPeer::RemoveSheet(TabSheetPeer* sheet) {
  auto it = std::find(sheets_.begin(), sheets_.end(), sheet);
  if (it == sheets_.end()) return;
  if (hwnd() != nullptr)
    SendMessageW(hwnd(), TCM_DELETEITEM, static_cast<WPARAM>(it - sheets_.begin()), 0);
  sheets_.erase(it);
}

void PageControlPeer::SheetCaptionChanged(TabSheetPeer* sheet) {
  auto it = std::find(sheets_.begin(), sheets_.end(), sheet);
  if (it == sheets_.end() || hwnd() == nullptr) return;
  std::wstring text = Widen(sheet->sheet().caption());
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text.data();
  SendMessageW(hwnd(), TCM_SETITEMW, static_cast<WPARAM>(it - sheets_.begin()),
               reinterpret_cast<LPARAM>(&item));
  if (LatinText() != latin_font_) ApplyFont();
  Layout();                               // the rows of tabs may have changed
  InvalidateRect(hwnd(), nullptr, TRUE);  // narrower tabs leave the old ones' ends behind
}

bool PageControlPeer::LatinText() const {
  for (const TabSheetPeer* sheet : sheets_) {
    for (char c : sheet->sheet().caption()) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
  }
  return true;
}

// When the active page is none of the registered sheets the index is -1, which leaves no tab
// selected.
void PageControlPeer::SyncSelection() {
  auto it = std::find_if(sheets_.begin(), sheets_.end(),
                         [this](TabSheetPeer* s) { return &s->sheet() == pages().active_page(); });
  int index = it == sheets_.end() ? -1 : static_cast<int>(it - sheets_.begin());
  SendMessageW(hwnd(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void PageControlPeer::Layout() {
  if (hwnd() == nullptr) return;
  RECT rc;
  GetClientRect(hwnd(), &rc);
  // With FALSE, TCM_ADJUSTRECT turns the client rectangle into the display area below the tabs,
  // whose size depends on how many rows of tabs there are.
  SendMessageW(hwnd(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
  for (TabSheetPeer* sheet : sheets_) {
    if (sheet->hwnd() == nullptr) continue;
    SetWindowPos(sheet->hwnd(), nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Only the active sheet is shown, and only while it is visible; SW_SHOWNA shows it without
    // activating it.
    bool shown = &sheet->sheet() == pages().active_page() && sheet->sheet().visible();
    ShowWindow(sheet->hwnd(), shown ? SW_SHOWNA : SW_HIDE);
  }
}

void PageControlPeer::Update(Property property) {
  if (property == Property::kActivePage && hwnd() != nullptr) {
    SyncSelection();
    Layout();
    return;
  }
  Win32Peer::Update(property);
}

bool PageControlPeer::OnNotify(NMHDR* header, LRESULT& result) {
  // The user picked a tab; the framework decides which page becomes active.
  if (header->code != static_cast<UINT>(TCN_SELCHANGE)) return false;
  int index = static_cast<int>(SendMessageW(hwnd(), TCM_GETCURSEL, 0, 0));
  if (index >= 0 && index < static_cast<int>(sheets_.size())) {
    TabSheet* page = &sheets_[static_cast<size_t>(index)]->sheet();
    Act([this, page] { pages().PerformSelectPage(page); });
  }
  if (hwnd() != nullptr) {
    // Runs whether or not a page was selected, so a refused change puts the old tab back.
    SyncSelection();
    Layout();
  }
  result = 0;
  return true;
}

TabSheetPeer::TabSheetPeer(Win32Backend& backend, TabSheet& sheet) : Win32Peer(backend, sheet) {
  CreateChild(kPanelClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
  // A sheet is registered only if its parent already has a PageControlPeer when this peer is
  // created.
  if (PageControlPeer* pages = Pages()) pages->AddSheet(this);
}

TabSheetPeer::~TabSheetPeer() {
  if (PageControlPeer* pages = Pages()) pages->RemoveSheet(this);
}

PageControlPeer* TabSheetPeer::Pages() const {
  Control* parent = control().parent();
  // Null when there is no parent or the parent's peer is of another kind.
  return parent != nullptr ? dynamic_cast<PageControlPeer*>(parent->peer()) : nullptr;
}

void TabSheetPeer::Update(Property property) {
  PageControlPeer* pages = Pages();
  if (property == Property::kCaption && pages != nullptr) {
    pages->SheetCaptionChanged(this);
  } else if (property == Property::kVisible && pages != nullptr) {
    pages->Layout();
  } else if (property != Property::kBounds) {
    Win32Peer::Update(property);
  }
}

// ---- UpDown -----------------------------------------------------------------------------------

UpDownPeer::UpDownPeer(Win32Backend& backend, UpDown& updown) : Win32Peer(backend, updown) {
  // The orientation follows the shape at creation: 40 wide and 20 high gives horizontal arrows.
  bool horizontal = updown.width() > updown.height();
  CreateChild(UPDOWN_CLASSW, UDS_ARROWKEYS | (horizontal ? UDS_HORZ : 0), 0);
  if (hwnd() != nullptr) SyncRange();
}

// Range and position are always written together, whichever one changed.
void UpDownPeer::SyncRange() {
  SendMessageW(hwnd(), UDM_SETRANGE32, static_cast<WPARAM>(updown().min()), updown().max());
  SendMessageW(hwnd(), UDM_SETPOS32, 0, updown().position());
}

void UpDownPeer::Update(Property property) {
  if ((property == Property::kRange || property == Property::kPosition) && hwnd() != nullptr) {
    SyncRange();
    return;
  }
  Win32Peer::Update(property);
}

bool UpDownPeer::OnNotify(NMHDR* header, LRESULT& result) {
  if (header->code != static_cast<UINT>(UDN_DELTAPOS)) return false;
  auto* change = reinterpret_cast<NMUPDOWN*>(header);
  // Only the arrow's direction is used; the framework decides the size of the step.
  UpDownButton button = change->iDelta > 0 ? UpDownButton::kUp : UpDownButton::kDown;
  result = 1;  // the framework steps the position; the control only reports the arrow
  Act([this, button] { updown().PerformClick(button); });
  // Puts the window back to the framework's position after the click.
  if (hwnd() != nullptr) SyncRange();
  return true;
}

// ---- ScrollBar --------------------------------------------------------------------------------

ScrollBarPeer::ScrollBarPeer(Win32Backend& backend, ScrollBar& bar) : Win32Peer(backend, bar) {
  // Vertical only when taller than wide; a square bar is horizontal.
  bool vertical = bar.height() > bar.width();
  CreateChild(L"SCROLLBAR", vertical ? SBS_VERT : SBS_HORZ, 0);
  if (hwnd() != nullptr) Sync();
}

void ScrollBarPeer::Sync() {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  // SIF_DISABLENOSCROLL disables the bar when the range leaves nothing to scroll instead of hiding
  // it.
  info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
  info.nMin = bar().min();
  info.nMax = bar().max();
  info.nPage = 0;
  info.nPos = bar().position();
  SetScrollInfo(hwnd(), SB_CTL, &info, TRUE);
}

void ScrollBarPeer::Update(Property property) {
  if ((property == Property::kRange || property == Property::kPosition) && hwnd() != nullptr) {
    Sync();
    return;
  }
  Win32Peer::Update(property);
}

// Every user action becomes a step relative to the framework's position: at position 5, dragging
// the thumb to 9 gives +4, and SB_LEFT with min 0 gives -5.
void ScrollBarPeer::OnScroll(int code) {
  int position = bar().position();
  int delta = 0;
  switch (code) {
    case SB_LINELEFT:
    case SB_PAGELEFT:  // one step for a click in the trough too, like the arrows
      delta = -1;
      break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
      delta = 1;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(hwnd(), SB_CTL, &info);
      delta = info.nTrackPos - position;
      break;
    }
    case SB_LEFT:
      delta = bar().min() - position;
      break;
    case SB_RIGHT:
      delta = bar().max() - position;
      break;
    default:
      // Any other code, such as the end of a scroll, changes nothing and does not resync.
      return;
  }
  // No step when the position would stay the same, but the bar is still put back to the
  // framework's values.
  if (delta != 0) Act([this, delta] { bar().PerformStep(delta); });
  if (hwnd() != nullptr) Sync();
}

// ---- Image ------------------------------------------------------------------------------------

ImagePeer::ImagePeer(Win32Backend& backend, Image& image) : Win32Peer(backend, image) {
  CreateChild(kImageClass, 0, 0);
}

void ImagePeer::Update(Property property) {
  Win32Peer::Update(property);
  // A new picture only needs a repaint; the image window draws it in OnPaint.
  if (property == Property::kPicture && hwnd() != nullptr) InvalidateRect(hwnd(), nullptr, TRUE);
}

bool ImagePeer::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd(), &ps);
  const Bitmap& picture = image().picture();
  if (!picture.empty()) {
    RECT rc;
    GetClientRect(hwnd(), &rc);
    // The picture's pixels are designed pixels too: drawn larger on a denser screen.
    const int width = backend().Scale(picture.width());
    const int height = backend().Scale(picture.height());
    int x = 0, y = 0;
    if (image().center()) {
      // Centring uses the scaled size: a 16 by 16 picture scaled to 24 by 24 in a 100 by 50 area
      // lands at x 38, y 13.
      x = (rc.right - width) / 2;
      y = (rc.bottom - height) / 2;
    }
    // Halftone stretching is turned on only when the picture is drawn at a size other than its
    // own.
    if (width != picture.width()) SetStretchBltMode(dc, HALFTONE);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width();
    info.bmiHeader.biHeight = -picture.height();  // the pixels are top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // 0xAARRGGBB in memory order is exactly the BGRA of a 32-bit DIB.
    StretchDIBits(dc, x, y, width, height, 0, 0, picture.width(), picture.height(),
                  picture.pixels().data(), &info, DIB_RGB_COLORS, SRCCOPY);
  }
  EndPaint(hwnd(), &ps);
  return true;
}

}  // namespace tarvo::ui::win32
