/*
 * Lists every schema key for checks that must cover them all, and turns a key and a value into the
 * entry a write stores.
 */
#include "settings/SettingsSchema.h"

namespace tarvo::schema {

std::vector<const IntegerKey*> IntegerKeys() {
  return {&kNumber, &kOption1,  &kLzh,      &kLzhf, &kAttribute, &kJapanese, &kDelay, &kSfx,
          &kMax,    &kShowInfo, &kLocation, &kTop,  &kLeft,      &kYear,     &kMonth, &kDay};
}

std::vector<const StringKey*> StringKeys() {
  return {&kFileEntry, &kPath, &kFileName, &kTarvoExe, &kTarvoCtr};
}

// Integers are stored as decimal text, so Delay 12 becomes "12".
IniEntry Entry(const IntegerKey& key, int32_t value) {
  return {key.section, key.name, std::to_string(value)};
}

IniEntry Entry(const StringKey& key, std::string value) {
  return {key.section, key.name, std::move(value)};
}

// n = 2 gives the key Number_2 in section FILES.
IniEntry FileEntry(int n, std::string path) {
  return {kFileEntry.section, keys::FileEntry(n), std::move(path)};
}

}  // namespace tarvo::schema
