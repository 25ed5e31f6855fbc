// The fonts and brushes the Win32 peers draw with, made once per distinct value and freed with
// the backend. Also resolves the framework's colours (RGB or system colours) to COLORREFs.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <tuple>

#include "ui/Types.h"

namespace tarvo::ui::win32 {

COLORREF ToColorRef(Color color);

class GdiCache {
 public:
  GdiCache() = default;
  ~GdiCache();
  GdiCache(const GdiCache&) = delete;
  GdiCache& operator=(const GdiCache&) = delete;

  // A font of the face named, or of a similar face when this system lacks it (the design font
  // "ＭＳ Ｐゴシック" is missing outside Japanese Windows). The height is the character height
  // in designed pixels, scaled to the density set last.
  // With `latin` (a text of ASCII characters only, such as a path or an English caption), a
  // Japanese face gives way to a Western one of the same height: Japanese faces draw the
  // backslash of a path as a yen sign.
  HFONT FontFor(const Font& font, bool latin = false);
  void SetDpi(int dpi) { dpi_ = dpi; }
  HBRUSH BrushFor(Color color);
  // The face actually used for `name` (for tests and screenshots).
  std::wstring ResolveFace(const std::string& name);

 private:
  int dpi_ = 96;
  std::map<std::tuple<std::string, int, bool, bool, bool>, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
  std::map<std::string, std::wstring> faces_;
};

}  // namespace tarvo::ui::win32
