#include "archiver/HeaderWriter.h"

#include "archiver/Crc16.h"

namespace tarvo::lzh {
namespace {

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

void Set16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// An extended header: type, data, then the size of the next one (patched by the caller's chain).
void PutExt(std::string& s, uint8_t type, const std::string& data) {
  s.push_back(static_cast<char>(type));
  s += data;
  Put16(s, 0);
}

std::string Le16(uint32_t v) {
  std::string s;
  Put16(s, v);
  return s;
}

// Chains `exts` (each type + data) after `s`, whose last two bytes are the first next-size field.
void ChainExts(std::string& s, const std::string* exts, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const std::string& e = exts[i];
    Set16(s, s.size() - 2, static_cast<uint32_t>(e.size() + 2));
    PutExt(s, static_cast<uint8_t>(e[0]), e.substr(1));
  }
}

std::string Ext(uint8_t type, const std::string& data) {
  return std::string(1, static_cast<char>(type)) + data;
}

uint8_t Checksum(const std::string& s, size_t from, size_t to) {
  uint32_t sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<uint8_t>(s[i]);
  return static_cast<uint8_t>(sum);
}

std::string CommonFields(const NewHeader& h, uint32_t packed, uint32_t time, uint8_t attr,
                         uint8_t level) {
  std::string s;
  s += h.method;
  Put32(s, packed);
  Put32(s, static_cast<uint32_t>(h.original_size));
  Put32(s, time);
  s.push_back(static_cast<char>(attr));
  s.push_back(static_cast<char>(level));
  return s;
}

std::string Level0(const NewHeader& h) {
  std::string s(2, '\0');
  s += CommonFields(h, static_cast<uint32_t>(h.packed_size), h.dos_time, h.attribute, 0);
  s.push_back(static_cast<char>(h.name.size()));
  s += h.name;
  Put16(s, h.crc);
  s[0] = static_cast<char>(s.size() - 2);
  s[1] = static_cast<char>(Checksum(s, 2, s.size()));
  return s;
}

std::string Level1(const NewHeader& h) {
  // A name too long for the one-byte length goes into extended header 0x01 instead.
  const bool long_name = h.name.size() > 230;
  std::string exts[3];
  size_t n = 0;
  if (long_name) exts[n++] = Ext(0x01, h.name);
  if (h.keep_attribute) exts[n++] = Ext(0x40, Le16(h.attribute));
  if (h.unix_mode) exts[n++] = Ext(0x50, Le16(*h.unix_mode));
  size_t ext_total = 0;
  for (size_t i = 0; i < n; ++i) ext_total += exts[i].size() + 2;

  std::string s(2, '\0');
  s += CommonFields(h, static_cast<uint32_t>(h.packed_size + ext_total), h.dos_time, 0x20, 1);
  const std::string base_name = long_name ? std::string() : h.name;
  s.push_back(static_cast<char>(base_name.size()));
  s += base_name;
  Put16(s, h.crc);
  s.push_back(static_cast<char>(h.os_id));
  Put16(s, 0);
  const size_t base_size = s.size();
  ChainExts(s, exts, n);
  s[0] = static_cast<char>(base_size - 2);
  s[1] = static_cast<char>(Checksum(s, 2, base_size));
  return s;
}

std::string Level2(const NewHeader& h) {
  std::string exts[4];
  size_t n = 0;
  exts[n++] = Ext(0x00, Le16(0));  // header CRC, filled in last
  exts[n++] = Ext(0x01, h.name);
  if (h.keep_attribute) exts[n++] = Ext(0x40, Le16(h.attribute));
  if (h.unix_mode) exts[n++] = Ext(0x50, Le16(*h.unix_mode));
  size_t total = 26;
  for (size_t i = 0; i < n; ++i) total += exts[i].size() + 2;
  // A total size ending in a 0x00 byte would read as the end of the archive. One byte more in
  // the CRC extension avoids it; readers take the CRC from its first two bytes and skip the rest
  // (a padding byte after the header would instead be misread by one common reader).
  if ((total & 0xFF) == 0) {
    exts[0].push_back('\0');
    ++total;
  }

  std::string s(2, '\0');
  s += CommonFields(h, static_cast<uint32_t>(h.packed_size), static_cast<uint32_t>(h.unix_time),
                    0x20, 2);
  Put16(s, h.crc);
  s.push_back(static_cast<char>(h.os_id));
  Put16(s, 0);
  ChainExts(s, exts, n);
  Set16(s, 0, static_cast<uint32_t>(s.size()));
  // The header CRC covers the whole header with its own field zeroed; it sits right after the
  // base header's 26 bytes and the extension's type byte.
  const uint16_t crc = Crc16(s.data(), s.size());
  Set16(s, 27, crc);
  return s;
}

}  // namespace

std::optional<std::string> BuildHeader(const NewHeader& h, int level) {
  if (h.method.size() != 5 || h.name.empty()) return std::nullopt;
  if (h.packed_size > 0xFFFFFFFFull || h.original_size > 0xFFFFFFFFull) return std::nullopt;
  switch (level) {
    case 0:
      if (h.name.size() > 233) return std::nullopt;
      return Level0(h);
    case 1:
      if (h.name.size() > 60000) return std::nullopt;
      return Level1(h);
    case 2:
      if (h.name.size() > 60000) return std::nullopt;
      return Level2(h);
    default:
      return std::nullopt;
  }
}

}  // namespace tarvo::lzh
