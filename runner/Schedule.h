// The runner's due decision: whether a backup is due today, from the schedule and the date of
// the last run. Pure computation on plain numbers, so it is tested apart from any window.
#pragma once

#include <cstdint>

namespace tarvo::runner {

// The schedules the settings program offers; any other value means "never".
enum ScheduleKind : uint16_t {
  kEveryStart = 1,
  kDaily = 2,
  kWeekly = 3,
  kMonthly = 4,
};

struct CalendarDate {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
};

// A real day of the proleptic Gregorian calendar with year 1..9999: month 1..12, day within the
// month, 29 February only in leap years.
bool IsValidDate(int year, int month, int day);

// Whole days since 30 December 1899 (day 0; 1 January 1900 is day 2; earlier dates are
// negative). A date that is not valid counts as day 0.
int32_t DayNumber(const CalendarDate& date);

// Every start: always. Daily: the last date is not today (year, month and day compared).
// Weekly: at least 7 days since the last run, or a last date more than 7 days in the future (a
// clock that once ran ahead, then was put right, must not stop the backups until that date).
// Monthly: the year or the month differs from today's. Daily and monthly are due for a last
// date in the future too. Any other schedule, 0 included: never. The default last date of a
// file without a DATE section (30 September 1968) is due for every schedule from 1 to 4.
bool BackupIsDue(uint16_t schedule, const CalendarDate& last, const CalendarDate& today);

// Whether the recorded last date is a valid date after today (worth a line in the run log).
bool LastDateInFuture(const CalendarDate& last, const CalendarDate& today);

}  // namespace tarvo::runner
