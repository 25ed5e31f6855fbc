// Any bytes as a settings file: reads and writes must neither crash nor read out of bounds, and a
// written value must read back.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/IniText.h"

namespace {

std::string Same(std::string_view s) {
  return std::string(s);
}
size_t OneUnit(std::string_view) {
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  tarvo::IniText text(raw, Same, Same);
  // Names taken from the input itself reach its sections and keys more often than fixed ones.
  const std::string any_section = size > 4 ? raw.substr(1, data[0] % 8) : "S";
  const std::string any_key = size > 4 ? raw.substr(2, data[1] % 8) : "k";
  for (const auto& [s, k] :
       {std::pair{any_section, any_key}, std::pair{std::string("FILES"), std::string("Number")}}) {
    if (auto value = text.Find(s, k)) tarvo::ClipProfileValue(*value, 1023, OneUnit);
  }
  // The one-pass list read must give what reading the keys one by one gives.
  const int32_t count = size > 4 ? data[2] % 16 : 3;
  size_t n_found = 0;
  for (int32_t n = 1; n <= count; ++n) {
    if (text.Find("FILES", "Number_" + std::to_string(n))) ++n_found;
  }
  if (text.FindNumbered("FILES", "Number_", count).size() != n_found) __builtin_trap();
  // Writes take names as the programs have them: letters, digits and "_".
  std::string section;
  std::string key;
  for (char c : any_section) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') section += c;
  }
  for (char c : any_key) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') key += c;
  }
  if (!section.empty() && !key.empty()) {
    text.Set(section, key, "fuzz");
    tarvo::IniText again(text.raw(), Same, Same);
    if (again.Find(section, key) != std::optional<std::string>("fuzz")) __builtin_trap();
  }
  return 0;
}
