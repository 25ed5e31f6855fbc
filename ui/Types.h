// Small value types of the window framework: colours, fonts, rectangles and the enums that
// forms, controls and dialogs share.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo::ui {

// An RGB colour, or one of the system's colours (resolved by the backend).
struct Color {
  uint8_t r = 0, g = 0, b = 0;
  // 0: the RGB value above; otherwise a system colour of the backend's theme.
  enum class System : uint8_t { kNone, kWindowText, kButtonFace, kWindow } system = System::kNone;

  static constexpr Color Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return Color{r, g, b, System::kNone};
  }
  static constexpr Color Sys(System s) { return Color{0, 0, 0, s}; }
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack = Color::Rgb(0, 0, 0);
inline constexpr Color kWhite = Color::Rgb(255, 255, 255);
inline constexpr Color kBlue = Color::Rgb(0, 0, 255);
inline constexpr Color kRed = Color::Rgb(255, 0, 0);
inline constexpr Color kTeal = Color::Rgb(0, 128, 128);
inline constexpr Color kCyan = Color::Rgb(0, 255, 255);
inline constexpr Color kWindowText = Color::Sys(Color::System::kWindowText);
inline constexpr Color kButtonFace = Color::Sys(Color::System::kButtonFace);

// The Japanese UI font the forms' sizes and places are laid out for; backends fall back to a
// similar face when it is missing.
inline constexpr char kDesignFontName[] = "ＭＳ Ｐゴシック";

struct Font {
  std::string name = kDesignFontName;
  int height = 15;  // pixels
  bool bold = false;
  bool italic = false;
  Color color = kWindowText;
  friend bool operator==(const Font&, const Font&) = default;
};

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

enum class BorderStyle { kNone, kSingle, kDialog };
// Where a form shows: at the place the form itself sets (kDesigned), or centred on the screen.
enum class FormPosition { kDesigned, kScreenCenter };

// What closing a form does (the close event may change it).
enum class CloseAction { kNone, kHide, kFree };

// Result of a modal form or message box. kNone keeps a modal form open.
enum class ModalResult { kNone = 0, kOk = 1, kCancel = 2 };

enum class MessageKind { kError, kWarning, kPlain };

enum class UpDownButton { kUp, kDown };

}  // namespace tarvo::ui
