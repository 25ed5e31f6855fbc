// The peer of a form: a top-level window of our own class, owned by the backend's hidden
// application window. It carries the menu bar, the form's tooltips, its colour, dropped files
// and the close box; the framework's bounds are the window's position and its client size.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/win32/Win32Peer.h"

namespace tarvo::ui {
class Form;
}

namespace tarvo::ui::win32 {

class FormPeer : public Win32Peer {
 public:
  FormPeer(Win32Backend& backend, Form& form);
  ~FormPeer() override;

  Form& form() const;
  void Update(Property property) override;
  Color BackgroundColor() const override;

  // Shows the window: the first time it also takes its taskbar style and its place.
  void Show();
  // Rebuilds the menu bar from the form's menu (menus are small; a change rebuilds it).
  void BuildMenu();
  // The tooltip of `tool` (a control window on this form); an empty text removes it.
  void SetTool(HWND tool, const std::string& text);

 protected:
  bool OnEraseBackground(HDC dc) override { return FillBackground(dc); }
  bool OnClose() override;
  // The window moved to a screen of another density (per-monitor awareness).
  bool OnDpiChanged(int dpi, const RECT& suggested) override;
  // Log-off and shutdown reach the application's main form: its close query answers, and when
  // the session really ends its close event runs once.
  bool OnQueryEndSession(LRESULT& result) override;
  bool OnEndSession(bool ending) override;
  void OnDropFiles(HDROP drop) override;
  bool OnMenuCommand(int id) override;
  LRESULT OnGetDefaultId() override;
  void ApplyBounds() override;

 private:
  DWORD Style() const;
  DWORD ExStyle() const;
  void ApplyTaskbarStyle();
  void FocusFirstControl();
  void FreeMenuIds();

  HMENU menu_ = nullptr;
  std::vector<int> menu_ids_;
  HWND tooltip_ = nullptr;
  bool shown_once_ = false;
};

}  // namespace tarvo::ui::win32
