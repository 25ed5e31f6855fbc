#include "runner/Schedule.h"

namespace tarvo::runner {
namespace {

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January of year 1 to the given valid date, that date being day 0.
int32_t DaysSinceYearOne(int year, int month, int day) {
  const int y = year - 1;
  int32_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

const int32_t kEpoch = DaysSinceYearOne(1899, 12, 30);

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

int32_t DayNumber(const CalendarDate& date) {
  if (!IsValidDate(date.year, date.month, date.day)) return 0;
  return DaysSinceYearOne(date.year, date.month, date.day) - kEpoch;
}

bool BackupIsDue(uint16_t schedule, const CalendarDate& last, const CalendarDate& today) {
  switch (schedule) {
    case kEveryStart:
      return true;
    // Daily and monthly compare whole dates, so a run on the same day of another month (or in
    // the same month of another year) is due. A last date in the future (a clock that was set
    // wrong, then put right) differs from today too and is due: one backup too many is cheap,
    // while waiting until that date comes round could leave the files unsaved for years.
    case kDaily:
      return last.year != today.year || last.month != today.month || last.day != today.day;
    case kWeekly: {
      const int32_t days = DayNumber(today) - DayNumber(last);
      return days >= 7 || days < -7;
    }
    case kMonthly:
      return last.year != today.year || last.month != today.month;
    default:
      return false;
  }
}

bool LastDateInFuture(const CalendarDate& last, const CalendarDate& today) {
  return IsValidDate(last.year, last.month, last.day) && DayNumber(last) > DayNumber(today);
}

}  // namespace tarvo::runner
