// A picture the framework shows in an Image: decoded pixels of a Windows bitmap (BMP) that is
// built into the program. The pictures live under resources/ as 16-colour BMP files; CMake turns
// each into a byte array registered under its file stem (e.g. "RunnerIdle").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvo::ui {

class Bitmap {
 public:
  Bitmap() = default;
  // Decodes an uncompressed BMP of 1, 4, 8 or 24 bits per pixel. Throws std::runtime_error
  // on anything else or on a damaged file.
  static Bitmap FromBmp(std::span<const uint8_t> bmp);
  // A picture built into the program under `name`; throws std::runtime_error when unknown.
  static Bitmap FromResource(const std::string& name);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0; }
  // Top-down rows of 0xAARRGGBB pixels (alpha always 0xFF).
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // The BMP bytes it was decoded from (backends that load bitmaps natively use these).
  const std::vector<uint8_t>& bmp() const { return bmp_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
  std::vector<uint8_t> bmp_;
};

// Registry of built-in pictures; the generated resource sources call this at start-up.
void RegisterBitmapResource(const std::string& name, std::span<const uint8_t> bmp);

}  // namespace tarvo::ui
