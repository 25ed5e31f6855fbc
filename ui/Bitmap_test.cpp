// Decoding of the BMP files the programs carry, and pictures built in with tarvo_add_bitmaps.
#include "ui/Bitmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::ui {
namespace {

// Every decoded pixel carries alpha 0xFF, so expected colours get this added.
constexpr uint32_t kOpaque = 0xFF000000u;

// Little-endian writers, the inverse of the decoder's U16 and U32.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// Writes a BMP the way a paint program does. `values` are palette indices (1/4/8 bits) or
// 0xRRGGBB colours (24 bits), top row first.
std::vector<uint8_t> MakeBmp(int bits, int width, int height, const std::vector<uint32_t>& palette,
                             const std::vector<uint32_t>& values, bool top_down = false,
                             bool core_header = false) {
  const size_t header = core_header ? 12 : 40;
  const size_t entry = core_header ? 3 : 4;
  // The same padding rule as the decoder, so each row lands where FromBmp looks for it.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // Pixels start right after the palette as given, which may be shorter than the depth's maximum.
  const size_t offset = 14 + header + palette.size() * entry;
  // Zero-filled so padding and the OR-packed pixels start from clear bits.
  std::vector<uint8_t> b(offset + stride * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(offset));
  Put32(b, 14, static_cast<uint32_t>(header));
  if (core_header) {
    Put16(b, 18, width);
    Put16(b, 20, height);
    Put16(b, 22, 1);
    Put16(b, 24, bits);
  } else {
    Put32(b, 18, width);
    // A negative height marks top-down rows; the core layout has no sign, so the row order cannot
    // be recorded there.
    Put32(b, 22, static_cast<uint32_t>(top_down ? -height : height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    // The palette length is always written, so a short palette reaches the decoder as colors_used.
    Put32(b, 46, static_cast<uint32_t>(palette.size()));
  }
  for (size_t i = 0; i < palette.size(); ++i) {
    uint8_t* e = &b[14 + header + i * entry];
    e[0] = palette[i] & 0xFF;  // blue, green, red
    e[1] = (palette[i] >> 8) & 0xFF;
    e[2] = (palette[i] >> 16) & 0xFF;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &b[offset + (top_down ? y : height - 1 - y) * stride];
    for (int x = 0; x < width; ++x) {
      const uint32_t v = values[y * width + x];
      if (bits == 24) {
        row[x * 3] = v & 0xFF;
        row[x * 3 + 1] = (v >> 8) & 0xFF;
        row[x * 3 + 2] = (v >> 16) & 0xFF;
      } else {
        const int bit = x * bits;
        // The most significant bits come first, mirroring the decoder: at 1 bit, x = 0 shifts by 7
        // and x = 5 shifts by 2.
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
      }
    }
  }
  return b;
}

// The 16 colours of the classic VGA palette, as the name bars use them.
const std::vector<uint32_t> kVga16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                      0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Each case is encoded by MakeBmp and decoded back. Indexed depths expect the palette colour, 24
// bits the value itself.
TEST(BitmapTest, DecodesEveryDepthAndRowOrder) {
  // 5 × 3: odd widths make every row padded, in all depths.
  const std::vector<uint32_t> indices = {0, 1, 0, 1, 1,  //
                                         1, 0, 0, 0, 1,  //
                                         0, 0, 1, 1, 0};
  const std::vector<uint32_t> idx16 = {15, 14, 0, 9,  12,  //
                                       1,  2,  3, 4,  5,   //
                                       6,  7,  8, 10, 11};
  const std::vector<uint32_t> rgb = {0x123456, 0xFFFFFF, 0,        0xABCDEF, 0x010203,  //
                                     0x00FFFF, 0x0000FF, 0xFF0000, 0x00FF00, 0x808080,
                                     0x111111, 0x222222, 0x333333, 0x444444, 0x555555};
  // 200 entries is fewer than 256, so the 8-bit case gives a colors_used below the depth's
  // maximum; index 199 is its last entry.
  std::vector<uint32_t> palette256(200);
  std::vector<uint32_t> idx256 = {199, 0, 17, 100, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 150};
  // A grey ramp: entry 17 is 0x111111 and entry 150 is 0x969696.
  for (size_t i = 0; i < palette256.size(); ++i)
    palette256[i] = static_cast<uint32_t>(i * 0x010101);

  struct Case {
    const char* name;
    int bits;
    std::vector<uint32_t> palette;
    std::vector<uint32_t> values;
    bool top_down;
    bool core;
  };
  const std::vector<Case> cases = {
      {"1 bit", 1, {0x000000, 0x00FFFF}, indices, false, false},
      {"4 bits", 4, kVga16, idx16, false, false},
      {"4 bits top-down", 4, kVga16, idx16, true, false},
      {"4 bits, OS/2 header", 4, kVga16, idx16, false, true},
      {"8 bits, short palette", 8, palette256, idx256, false, false},
      {"24 bits", 24, {}, rgb, false, false},
  };
  // SCOPED_TRACE adds the case name to every failure message in this iteration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bmp = MakeBmp(c.bits, 5, 3, c.palette, c.values, c.top_down, c.core);
    const Bitmap bitmap = Bitmap::FromBmp(bmp);
    ASSERT_EQ(bitmap.width(), 5);
    ASSERT_EQ(bitmap.height(), 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const uint32_t v = c.values[y * 5 + x];
        // The test colours have no alpha, so kOpaque is added to match the decoder.
        const uint32_t expected = kOpaque | (c.bits == 24 ? v : c.palette[v]);
        EXPECT_EQ(bitmap.Pixel(x, y), expected) << "at " << x << "," << y;
      }
    }
    // The decoder keeps the input bytes unchanged.
    EXPECT_EQ(bitmap.bmp(), bmp);
  }
}

// Each case damages one field of a valid 4-bit BMP, and the last check shows the undamaged file
// decodes, so each throw comes from its damage.
TEST(BitmapTest, RejectsWhatItCannotShow) {
  // Every pixel uses index 3, which the short-palette case depends on.
  const auto good = MakeBmp(4, 5, 3, kVga16, std::vector<uint32_t>(15, 3));
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Offsets as FromBmp reads them: 10 pixel offset, 18 width, 26 planes, 28 bits, 30 compression,
  // 46 colours used. At 20 bytes, the width read at 18 runs past the end. With 2 colours used,
  // index 3 lies outside the palette; 17 exceeds the 16 entries allowed at 4 bits.
  const std::vector<Case> cases = {
      {"no signature", [](auto& b) { b[0] = 'X'; }},
      {"truncated pixels", [](auto& b) { b.resize(b.size() - 1); }},
      {"truncated header", [](auto& b) { b.resize(20); }},
      {"RLE compression", [](auto& b) { Put32(b, 30, 2); }},
      {"16 bits per pixel", [](auto& b) { Put16(b, 28, 16); }},
      {"two planes", [](auto& b) { Put16(b, 26, 2); }},
      {"zero width", [](auto& b) { Put32(b, 18, 0); }},
      {"pixel offset past the end", [](auto& b) { Put32(b, 10, 0x7FFFFFF0); }},
      {"palette larger than the depth allows", [](auto& b) { Put32(b, 46, 17); }},
      {"index outside a short palette", [](auto& b) { Put32(b, 46, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bmp = good;
    c.damage(bmp);
    EXPECT_THROW(Bitmap::FromBmp(bmp), std::runtime_error);
  }
  EXPECT_NO_THROW(Bitmap::FromBmp(good));
}

TEST(BitmapTest, ResourcesAreFoundByName) {
  // Checked before any registration, so the name cannot be there yet.
  EXPECT_THROW(Bitmap::FromResource("NoSuchPicture"), std::runtime_error);
  // One row of two 4-bit pixels: entries 14 and 12 of kVga16 are 0x00FFFF and 0x0000FF.
  const auto bmp = MakeBmp(4, 2, 1, kVga16, {14, 12});
  // The registry belongs to the whole process, so this name stays registered for the tests that
  // follow.
  RegisterBitmapResource("Registered", bmp);
  const Bitmap bitmap = Bitmap::FromResource("Registered");
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF00FFFFu);
  EXPECT_EQ(bitmap.Pixel(1, 0), 0xFF0000FFu);
}

// Built in by tarvo_add_bitmaps: one picture into the test program itself, one into a static
// library the program links (whose registration must survive the linker).
TEST(BitmapTest, PicturesEmbeddedByTheBuildAreRegisteredUnderTheirStem) {
  // Only registrations made by the build can supply these names; nothing in this file registers
  // them.
  const Bitmap direct = Bitmap::FromResource("TestBarIdle");
  EXPECT_EQ(direct.width(), 6);
  EXPECT_EQ(direct.height(), 2);
  EXPECT_EQ(direct.Pixel(0, 0), 0xFF0000FFu);  // blue on white, top-left
  EXPECT_EQ(direct.Pixel(5, 1), 0xFFFFFFFFu);
  const Bitmap via_library = Bitmap::FromResource("TestBarDue");
  EXPECT_EQ(via_library.Pixel(0, 0), 0xFF00FFFFu);  // cyan on black
  EXPECT_EQ(via_library.Pixel(5, 1), 0xFF000000u);
}

}  // namespace
}  // namespace tarvo::ui
