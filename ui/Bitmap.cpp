/*
 * FromBmp checks a BMP byte buffer and decodes it into top-down opaque ARGB pixels, keeping the
 * source bytes. Every header read goes through U16 or U32, which throw on an offset past the end,
 * so a short file fails with runtime_error instead of being over-read. It accepts the 12-byte core
 * header and info headers of 40 bytes or more, uncompressed, at 1, 4, 8 or 24 bits. Registry is a
 * function-local static map from name to BMP bytes, and FromResource decodes the stored bytes anew
 * on each call.
 */
#include "ui/Bitmap.h"

#include <map>
#include <stdexcept>

namespace tarvo::ui {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // OS/2 style: 16-bit sizes, 3-byte palette entries
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;

[[noreturn]] void Damaged(const std::string& why) {
  throw std::runtime_error("Bitmap image is not valid: " + why);
}

uint32_t U16(std::span<const uint8_t> b, size_t at) {
  if (at + 2 > b.size()) Damaged("truncated header");
  // Little-endian; both bytes promote to int, where a shift by 8 cannot overflow.
  return b[at] | (b[at + 1] << 8);
}

uint32_t U32(std::span<const uint8_t> b, size_t at) {
  if (at + 4 > b.size()) Damaged("truncated header");
  // The top byte is cast first because shifting an int-promoted 0x80 or more by 24 would overflow
  // int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) {
  // Example: Argb(0x12, 0x34, 0x56) is 0xFF123456.
  return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
}

std::map<std::string, std::vector<uint8_t>>& Registry() {
  static std::map<std::string, std::vector<uint8_t>> registry;
  return registry;
}

}  // namespace

Bitmap Bitmap::FromBmp(std::span<const uint8_t> bmp) {
  if (bmp.size() < kFileHeaderSize || bmp[0] != 'B' || bmp[1] != 'M') Damaged("no BM signature");
  const uint32_t pixel_offset = U32(bmp, 10);
  // The header size comes right after the 14-byte file header and decides which layout follows.
  const uint32_t header_size = U32(bmp, kFileHeaderSize);

  int64_t width = 0, height = 0;
  uint32_t planes = 0, bits = 0, compression = kBiRgb, colors_used = 0;
  size_t palette_entry_size = 4;
  if (header_size == kCoreHeaderSize) {
    // Core fields are unsigned 16-bit, so a core-header bitmap can never be marked top-down.
    width = U16(bmp, 18);
    height = U16(bmp, 20);
    planes = U16(bmp, 22);
    bits = U16(bmp, 24);
    palette_entry_size = 3;
  } else if (header_size >= kInfoHeaderSize) {
    // Cast to int32_t first so the value sign-extends into int64_t: 0xFFFFFFFD becomes -3.
    width = static_cast<int32_t>(U32(bmp, 18));
    height = static_cast<int32_t>(U32(bmp, 22));
    planes = U16(bmp, 26);
    bits = U16(bmp, 28);
    compression = U32(bmp, 30);
    colors_used = U32(bmp, 46);
  } else {
    Damaged("unknown header size " + std::to_string(header_size));
  }
  if (planes != 1) Damaged("planes must be 1");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    Damaged("unsupported depth of " + std::to_string(bits) + " bits");
  }
  if (compression != kBiRgb) Damaged("compressed bitmaps are not supported");
  // Rows are stored bottom-up unless the height is negative.
  const bool top_down = height < 0;
  if (top_down) height = -height;
  // The 32768 cap keeps width * height and the row offsets small enough for size_t and int
  // arithmetic.
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768) Damaged("bad dimensions");

  std::vector<uint32_t> palette;
  if (bits <= 8) {
    const size_t max_colors = size_t{1} << bits;
    // Zero in the header means the full palette for the depth: 2 entries for 1 bit, 16 for 4, 256
    // for 8.
    const size_t count = colors_used == 0 ? max_colors : colors_used;
    if (count > max_colors) Damaged("palette too large");
    // The palette follows the header by its declared size, so any header bytes past 40 are
    // skipped.
    const size_t at = kFileHeaderSize + header_size;
    if (at + count * palette_entry_size > bmp.size()) Damaged("truncated palette");
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = &bmp[at + i * palette_entry_size];  // blue, green, red
      palette.push_back(Argb(e[2], e[1], e[0]));
    }
  }

  // Rows are padded to whole 32-bit words. A 5-pixel row at 4 bits is 20 bits, rounded up to 32
  // bits, or 4 bytes; at 24 bits it is 120 bits, rounded up to 128 bits, or 16 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // Written as a subtraction so a huge pixel_offset cannot wrap the sum; the first test keeps the
  // subtraction from going below zero.
  if (pixel_offset > bmp.size() || stride * height > bmp.size() - pixel_offset) {
    Damaged("truncated pixel data");
  }

  Bitmap out;
  out.width_ = static_cast<int>(width);
  out.height_ = static_cast<int>(height);
  out.pixels_.resize(static_cast<size_t>(width) * height);
  for (int64_t y = 0; y < height; ++y) {
    const int64_t stored_row = top_down ? y : height - 1 - y;
    const uint8_t* row = &bmp[pixel_offset + stored_row * stride];
    uint32_t* dest = &out.pixels_[y * width];
    for (int64_t x = 0; x < width; ++x) {
      if (bits == 24) {
        dest[x] = Argb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        continue;
      }
      const size_t bit = static_cast<size_t>(x) * bits;
      // Pixels are packed from the most significant bit. At 4 bits, x = 1 starts at bit 4, so the
      // shift is 8 - 4 - 4 = 0: the low nibble of byte 0.
      const unsigned shift = 8 - bits - (bit % 8);
      const size_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
      // A palette shorter than the depth allows can be indexed past its end by the pixel data.
      if (index >= palette.size()) Damaged("colour index outside the palette");
      dest[x] = palette[index];
    }
  }
  // The raw bytes are kept for backends that load bitmaps natively.
  out.bmp_.assign(bmp.begin(), bmp.end());
  return out;
}

Bitmap Bitmap::FromResource(const std::string& name) {
  auto it = Registry().find(name);
  if (it == Registry().end()) throw std::runtime_error("No picture named " + name);
  return FromBmp(it->second);
}

void RegisterBitmapResource(const std::string& name, std::span<const uint8_t> bmp) {
  // Registering a name again replaces its bytes.
  Registry()[name].assign(bmp.begin(), bmp.end());
}

}  // namespace tarvo::ui
