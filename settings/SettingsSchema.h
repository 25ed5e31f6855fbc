// The keys of the settings file, each defined once: its section and name (settings/Keys.h), its
// kind, and for each of the two programs whether it reads the key, the default it takes when the
// key is missing (or holds no integer), the range of the field it reads it into, and what it
// does with a stored number outside that range. Both programs read through SettingsReader and
// write lists of entries made here (settings/SettingsReader.h).
//
// Why the two programs' defaults differ, and must go on differing:
// - `Option1` (schedule): the runner's missing schedule is 0, "never due", so a runner that
//   finds no settings (the settings program never saved) backs up nothing. The settings program
//   reads the key only when a file list is stored; a list without a schedule is shown as 1
//   ("every start"), and with no list at all it starts with 2 ("once a day",
//   kFirstStartSchedule), the choice a new user sees first.
// - `LZH` (archives): the runner makes plain copies unless told otherwise, which needs no
//   archiver library; the settings program shows a stored list without the key as "archives,
//   2 kept" and writes 2 at its next save.
// - `Attribute`: the runner keeps the copies' attributes unless told to clear them (a copy it
//   changes less is the safer one); the settings program shows its box clear and saves 0.
// So a key is missing only until the settings program's first save: from then on it writes every
// key it owns, and both programs read the same values.
//
// `Option` / `Japanese` is inverted: it holds 1 (or any value but 0) for the English interface
// and 0 for Japanese, the interface's first language; a missing key is 0, Japanese. Read it as
// "switched away from Japanese"; the name stays because every file in use has it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "settings/IniText.h"
#include "settings/Keys.h"

namespace tarvo::schema {

enum class Program { kRunner, kControl };

// What a program does when a stored number does not fit the field it reads it into.
enum class OutOfRange {
  kNone,        // the field holds every 32-bit value
  kRangeError,  // reading stops with SettingsRangeError, which names the key and the value
  kClamp,       // the value is clamped into clamp_min .. clamp_max
  kDefault,     // the value is replaced by the default
};

// How one program reads one integer key.
struct IntegerRead {
  bool reads = false;         // false: the program never reads the key
  int32_t default_value = 0;  // when the key is missing or its text is no integer
  int32_t min = std::numeric_limits<int32_t>::min();  // the range of the field read into
  int32_t max = std::numeric_limits<int32_t>::max();
  OutOfRange out_of_range = OutOfRange::kNone;
  int32_t clamp_min = 0;
  int32_t clamp_max = 0;
};

struct IntegerKey {
  const char* section;
  const char* name;
  IntegerRead runner;
  IntegerRead control;

  const IntegerRead& read_by(Program program) const {
    return program == Program::kRunner ? runner : control;
  }
};

// How one program reads one string key: nullptr when it never reads it, otherwise its default.
struct StringKey {
  const char* section;
  const char* name;
  const char* runner_default;
  const char* control_default;

  const char* default_for(Program program) const {
    return program == Program::kRunner ? runner_default : control_default;
  }
};

namespace detail {
inline constexpr int32_t kWordMax = 0xFFFF;
// Any 32-bit value, with this default.
constexpr IntegerRead Any(int32_t default_value) {
  return {true, default_value};
}
// The runner's 16-bit unsigned fields: a value outside stops its start-up.
constexpr IntegerRead RunnerWord(int32_t default_value) {
  return {true, default_value, 0, kWordMax, OutOfRange::kRangeError};
}
// The settings program's fields that hold less than 32 bits: clamped, never refused.
constexpr IntegerRead Clamped(int32_t default_value, int32_t min, int32_t max, int32_t clamp_min,
                              int32_t clamp_max) {
  return {true, default_value, min, max, OutOfRange::kClamp, clamp_min, clamp_max};
}
inline constexpr IntegerRead kNeverRead{};
}  // namespace detail

// [FILES]
// The number of entries of the file list. The settings program starts with its defaults (no
// list, kFirstStartSchedule) when it is below 1.
inline constexpr IntegerKey kNumber{keys::kFiles, keys::kNumber, detail::Any(0), detail::Any(0)};
// The entries keys::FileEntry(n), n = 1 .. Number: full paths. A missing entry is skipped by
// both programs; the settings program's default "ERROR!" names no file.
inline constexpr StringKey kFileEntry{keys::kFiles, keys::kFileEntryPrefix, "", "ERROR!"};

// [BACKUP]
// The backup folder, stored without a trailing separator (except a root). Missing: the runner
// is not due; the settings program tries "C:\" and then takes its own folder.
inline constexpr StringKey kPath{keys::kBackup, keys::kPath, "", "C:\\"};
// Base name of the archives.
inline constexpr StringKey kFileName{keys::kBackup, keys::kFileName, "TARVO", "TARVO"};

// [Option]
// Schedule: 1 every start, 2 daily, 3 weekly, 4 monthly; any other value is never due. The
// settings program keeps any other value as read and writes it back.
inline constexpr IntegerKey kOption1{keys::kOption, keys::kOption1, detail::RunnerWord(0),
                                     detail::Any(1)};
// The schedule the settings program starts with when no file list is stored.
inline constexpr int32_t kFirstStartSchedule = 2;
// Archives kept: 0 plain copies. The settings program keeps any value as read; one of 1 or
// more is shown clamped into 1 .. MAX, and that clamped value is what it saves.
inline constexpr IntegerKey kLzh{keys::kOption, keys::kLzh, detail::RunnerWord(0), detail::Any(2)};
// The number of the next archive; the runner's own.
inline constexpr IntegerKey kLzhf{keys::kOption, keys::kLzhf, detail::RunnerWord(1),
                                  detail::kNeverRead};
// 1: the copies keep their attributes; 0: the runner clears read-only, hidden, system, archive.
// The settings program clamps a value outside 0 .. 65535 (negative: clear; larger: keep).
inline constexpr IntegerKey kAttribute{
    keys::kOption, keys::kAttribute, detail::RunnerWord(1),
    detail::Clamped(0, 0, detail::kWordMax, 0, detail::kWordMax)};
// Inverted: 0 Japanese, 1 English (see above). The runner takes 1 or more as English; the
// settings program clamps a value outside 0 .. 65535 (negative: Japanese; larger: English).
inline constexpr IntegerKey kJapanese{keys::kOption, keys::kJapanese, detail::Any(0),
                                      detail::Clamped(0, 0, detail::kWordMax, 0, detail::kWordMax)};
// Seconds before a backup; the page offers 0 .. 60. The settings program's field holds
// -32768 .. 32767; a value outside is clamped into what the page offers (huge: long; hugely
// negative: none). Inside, it is kept as read, even above 60.
inline constexpr IntegerKey kDelay{keys::kOption, keys::kDelay, detail::Any(0),
                                   detail::Clamped(0, std::numeric_limits<int16_t>::min(),
                                                   std::numeric_limits<int16_t>::max(), 0, 60)};
// 0 plain archive, 1 self-extracting for Windows, 2 for DOS; the settings program keeps any
// other value as read.
inline constexpr IntegerKey kSfx{keys::kOption, keys::kSfx, detail::Any(0), detail::Any(0)};
// The largest archive count the settings program offers; below 1 it offers none, so such a
// value is replaced by the default 7.
inline constexpr IntegerKey kMax{
    keys::kOption,
    keys::kMax,
    detail::kNeverRead,
    {true, 7, 1, std::numeric_limits<int32_t>::max(), OutOfRange::kDefault}};
// 1 or more: the runner shows what it does.
inline constexpr IntegerKey kShowInfo{keys::kOption, keys::kShowInfo, detail::Any(0),
                                      detail::Any(0)};

// [Form]
// The runner's window: 0 centred, 1 top left, anything else the stored Top and Left. The
// settings program shows any value but 0 as "top left" and saves it as 1.
inline constexpr IntegerKey kLocation{keys::kForm, keys::kLocation, detail::Any(0), detail::Any(0)};
// The runner's window position at its last run; the runner's own.
inline constexpr IntegerKey kTop{keys::kForm, keys::kTop, detail::Any(0), detail::kNeverRead};
inline constexpr IntegerKey kLeft{keys::kForm, keys::kLeft, detail::Any(0), detail::kNeverRead};

// [DATE] The date of the last backup run; the runner's own. Missing: 30 September 1968.
inline constexpr IntegerKey kYear{keys::kDate, keys::kYear, detail::RunnerWord(1968),
                                  detail::kNeverRead};
inline constexpr IntegerKey kMonth{keys::kDate, keys::kMonth, detail::RunnerWord(9),
                                   detail::kNeverRead};
inline constexpr IntegerKey kDay{keys::kDate, keys::kDay, detail::RunnerWord(30),
                                 detail::kNeverRead};

// [Version] Each program writes its own version (keys::kVersionText) and the other's as it
// read it; nothing compares them.
inline constexpr StringKey kTarvoExe{keys::kVersion, keys::kTarvoExe, nullptr, ""};
inline constexpr StringKey kTarvoCtr{keys::kVersion, keys::kTarvoCtr, "", nullptr};

// Every integer and string key above, for checks that go over all of them.
std::vector<const IntegerKey*> IntegerKeys();
std::vector<const StringKey*> StringKeys();

// The entries a write of these values makes.
IniEntry Entry(const IntegerKey& key, int32_t value);
IniEntry Entry(const StringKey& key, std::string value);
// The entry of the file list's n-th file (n from 1).
IniEntry FileEntry(int n, std::string path);

}  // namespace tarvo::schema
