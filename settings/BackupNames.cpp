/*
 * Both checks compare text alone, with case folded only for the ASCII letters A to Z and all other
 * bytes compared exactly. IsReservedBackupName tests the two program-folder files first. Then, for
 * each archive extension, it splits the name into the base, a number and the extension, and
 * reports a match only when all three fit.
 */
#include "settings/BackupNames.h"

#include <string>

#include "settings/Keys.h"

namespace tarvo {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A number an archive stem can end in: the decimal form of 0 to 65535.
bool IsArchiveNumber(std::string_view digits) {
  // Five digits at most keeps stoul far from overflow. "02" fails on its leading zero, while "0"
  // alone passes.
  if (digits.empty() || digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return std::stoul(std::string(digits)) <= 65535;
}

}  // namespace

bool ArchiveBaseStaysInFolder(std::string_view base) {
  return base.find_first_of("/\\:") == std::string_view::npos &&
         base.find("..") == std::string_view::npos;
}

bool IsReservedBackupName(std::string_view name, std::string_view base,
                          bool backup_is_program_folder) {
  if (backup_is_program_folder && (EqualIgnoringCase(name, keys::kSettingsFileName) ||
                                   EqualIgnoringCase(name, kRunLogFileName))) {
    return true;
  }
  for (std::string_view extension : {".LZH", ".EXE"}) {
    // At least one digit must lie between base and extension: "TARVO.LZH" with base TARVO has 9
    // characters, not more than 5 + 4, so it is skipped.
    if (name.size() <= base.size() + extension.size()) continue;
    if (!EqualIgnoringCase(name.substr(0, base.size()), base)) continue;
    if (!EqualIgnoringCase(name.substr(name.size() - extension.size()), extension)) continue;
    if (IsArchiveNumber(name.substr(base.size(), name.size() - base.size() - extension.size()))) {
      return true;
    }
  }
  return false;
}

}  // namespace tarvo
