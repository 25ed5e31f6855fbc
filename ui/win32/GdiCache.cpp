#include "ui/win32/GdiCache.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/win32/WideText.h"

namespace tarvo::ui::win32 {

using platform::win32::Narrow;
using platform::win32::Widen;

COLORREF ToColorRef(Color color) {
  switch (color.system) {
    case Color::System::kWindowText:
      return GetSysColor(COLOR_WINDOWTEXT);
    case Color::System::kButtonFace:
      return GetSysColor(COLOR_BTNFACE);
    case Color::System::kWindow:
      return GetSysColor(COLOR_WINDOW);
    case Color::System::kNone:
      break;
  }
  return RGB(color.r, color.g, color.b);
}

namespace {

int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FaceInstalled(const std::wstring& face) {
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &lf, NoteFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// Japanese proportional faces first, so the design font's Japanese texts stay readable where
// the original face is missing (a Western Windows, wine with a Linux font).
const wchar_t* const kJapaneseFaces[] = {
    L"MS UI Gothic",     L"MS PGothic", L"Meiryo UI",    L"Yu Gothic UI", L"IPAPGothic",
    L"Noto Sans CJK JP", L"VL PGothic", L"TakaoPGothic", L"IPAGothic",
};
// Then faces that any Windows has, and their metric twins on Linux.
const wchar_t* const kWesternFaces[] = {
    L"Tahoma",
    L"Arial",
    L"Liberation Sans",
    L"DejaVu Sans",
};

}  // namespace

std::wstring GdiCache::ResolveFace(const std::string& name) {
  if (auto it = faces_.find(name); it != faces_.end()) return it->second;
  std::wstring wide = Widen(name);
  std::wstring face;
  if (FaceInstalled(wide)) {
    face = wide;
  } else {
    std::vector<const wchar_t*> candidates;
    if (name == kDesignFontName || name.find("ゴシック") != std::string::npos) {
      candidates.assign(std::begin(kJapaneseFaces), std::end(kJapaneseFaces));
    }
    if (name == "Arial") candidates.push_back(L"Liberation Sans");  // same metrics
    candidates.insert(candidates.end(), std::begin(kWesternFaces), std::end(kWesternFaces));
    for (const wchar_t* candidate : candidates) {
      if (FaceInstalled(candidate)) {
        face = candidate;
        break;
      }
    }
    if (face.empty()) face = wide;  // let the font mapper choose
  }
  faces_.emplace(name, face);
  return face;
}

HFONT GdiCache::FontFor(const Font& font, bool latin) {
  const int height = MulDiv(font.height, dpi_, 96);
  auto key = std::make_tuple(font.name, height, font.bold, font.italic, latin);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  std::wstring face = ResolveFace(font.name);
  const bool japanese =
      face == Widen(kDesignFontName) ||
      std::find_if(std::begin(kJapaneseFaces), std::end(kJapaneseFaces),
                   [&](const wchar_t* f) { return face == f; }) != std::end(kJapaneseFaces);
  if (latin && japanese) {
    for (const wchar_t* candidate : kWesternFaces) {
      if (FaceInstalled(candidate)) {
        face = candidate;
        break;
      }
    }
  }
  LOGFONTW lf{};
  // Negative: the character height, as the designs give it. A Western face standing in for a
  // Japanese one gets that height as its whole cell instead: its accents and descenders reach
  // further out, and the designs size rows and boxes for the Japanese face's cell.
  const bool western_for_japanese = latin && japanese;
  lf.lfHeight = western_for_japanese ? height : -height;
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.italic ? TRUE : FALSE;
  // The design font is a Shift-JIS font; asking for that character set keeps font linking from
  // picking a face without kana for the Japanese texts.
  lf.lfCharSet =
      font.name == kDesignFontName && japanese && !latin ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  HFONT handle = CreateFontIndirectW(&lf);
  fonts_.emplace(key, handle);
  return handle;
}

HBRUSH GdiCache::BrushFor(Color color) {
  COLORREF ref = ToColorRef(color);
  if (auto it = brushes_.find(ref); it != brushes_.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(ref);
  brushes_.emplace(ref, brush);
  return brush;
}

GdiCache::~GdiCache() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
  for (auto& [key, brush] : brushes_) DeleteObject(brush);
}

}  // namespace tarvo::ui::win32
