/*
 * Checks the schedule's date arithmetic and due rules against fixed dates, with no clock read, so
 * every case gives the same result on any day. DayNumber is pinned to its count from 30 December
 * 1899, and invalid dates are shown to count as day 0. BackupIsDue is run through a table for each
 * schedule, including clocks set back, stored dates that do not exist and the default date of a
 * file without a DATE section. LastDateInFuture is held to valid dates only.
 */
#include "runner/Schedule.h"

#include <gtest/gtest.h>

namespace tarvo::runner {
namespace {

TEST(DayNumber, CountsFromTheEndOf1899) {
  EXPECT_EQ(DayNumber({1899, 12, 30}), 0);
  EXPECT_EQ(DayNumber({1899, 12, 31}), 1);
  EXPECT_EQ(DayNumber({1900, 1, 1}), 2);
  // 1 January is day 2, and January's 31 days plus February's 28 make 1 March day 2 + 59 = 61.
  EXPECT_EQ(DayNumber({1900, 3, 1}), 61);  // 1900 is no leap year
  EXPECT_EQ(DayNumber({1968, 9, 30}), 25111);
  EXPECT_EQ(DayNumber({2000, 1, 1}), 36526);
  EXPECT_EQ(DayNumber({1899, 12, 29}), -1);
  // The first and last valid dates bound the range of day numbers.
  EXPECT_EQ(DayNumber({1, 1, 1}), -693593);
  EXPECT_EQ(DayNumber({9999, 12, 31}), 2958465);
}

TEST(DayNumber, InvalidDatesCountAsDayZero) {
  // Each date breaks one rule: 31 April, 29 February in 2001 or in 1900 (divisible by 100 but not
  // by 400), month 13 or 0, day 0, year 0 or 10000, and all fields zero.
  const CalendarDate kInvalid[] = {
      {2001, 4, 31}, {2001, 2, 29}, {1900, 2, 29}, {2000, 13, 1}, {2000, 0, 1},
      {2000, 1, 0},  {0, 1, 1},     {10000, 1, 1}, {0, 0, 0},
  };
  for (const CalendarDate& date : kInvalid) {
    EXPECT_EQ(DayNumber(date), 0) << date.year << "-" << date.month << "-" << date.day;
  }
  // 2000 is a leap year by the 400 rule, and 2004 by the rule of 4.
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_TRUE(IsValidDate(2004, 2, 29));
}

struct DueCase {
  const char* name;
  uint16_t schedule;
  CalendarDate last;
  CalendarDate today;
  bool due;
};

TEST(BackupIsDue, FollowsTheScheduleTable) {
  // In "6 days across leap day", 27 February to 4 March 2024 is 6 days because of 29 February, so
  // it is not due. In "7 days ahead" the difference is -7, which is not below -7, so it is not
  // due, while 8 ahead gives -8 and is due. In "zero date", 7 January 1900 is day 8, and 8 - 0 ≥
  // 7, so it is due.
  const DueCase kCases[] = {
      {"every start, same day", 1, {2024, 5, 5}, {2024, 5, 5}, true},
      {"daily, same day", 2, {2024, 5, 5}, {2024, 5, 5}, false},
      {"daily, same day of another month", 2, {2024, 11, 17}, {2024, 12, 17}, true},
      {"daily, same day and month of another year", 2, {2023, 5, 5}, {2024, 5, 5}, true},
      {"daily, next day", 2, {2024, 1, 5}, {2024, 2, 6}, true},
      {"daily, no DATE section, on the 30th", 2, {1968, 9, 30}, {2024, 4, 30}, true},
      {"daily, no DATE section, on 30 September", 2, {1968, 9, 30}, {2024, 9, 30}, true},
      {"daily, last date tomorrow (clock set back)", 2, {2024, 5, 3}, {2024, 5, 2}, true},
      {"daily, invalid stored date", 2, {2024, 4, 31}, {2024, 5, 31}, true},
      {"weekly, 7 days", 3, {2024, 2, 26}, {2024, 3, 4}, true},
      {"weekly, 6 days across leap day", 3, {2024, 2, 27}, {2024, 3, 4}, false},
      {"weekly, invalid last date 31 April", 3, {2024, 4, 31}, {2024, 5, 2}, true},
      {"weekly, last date tomorrow", 3, {2024, 5, 3}, {2024, 5, 2}, false},
      {"weekly, last date 7 days ahead", 3, {2024, 5, 9}, {2024, 5, 2}, false},
      {"weekly, last date 8 days ahead (clock set back)", 3, {2024, 5, 10}, {2024, 5, 2}, true},
      {"weekly, last date years ahead", 3, {2031, 5, 2}, {2024, 5, 2}, true},
      {"weekly, no DATE section", 3, {1968, 9, 30}, {2024, 5, 2}, true},
      {"weekly, zero date", 3, {0, 0, 0}, {1900, 1, 7}, true},
      {"monthly, same month", 4, {2000, 1, 15}, {2000, 1, 31}, false},
      {"monthly, same month a year later", 4, {2025, 12, 15}, {2026, 12, 3}, true},
      {"monthly, next month", 4, {2000, 1, 15}, {2000, 2, 15}, true},
      {"monthly, no DATE section, in September", 4, {1968, 9, 30}, {2024, 9, 1}, true},
      {"monthly, last date next month (clock set back)", 4, {2024, 6, 1}, {2024, 5, 2}, true},
      {"schedule 0", 0, {1968, 9, 30}, {2024, 5, 2}, false},
      {"schedule 5", 5, {1968, 9, 30}, {2024, 5, 2}, false},
      {"schedule 65535", 65535, {1968, 9, 30}, {2024, 5, 2}, false},
  };
  for (const DueCase& c : kCases) {
    EXPECT_EQ(BackupIsDue(c.schedule, c.last, c.today), c.due) << c.name;
  }
}

TEST(LastDateInFuture, OnlyAValidDateAfterToday) {
  EXPECT_TRUE(LastDateInFuture({2024, 5, 3}, {2024, 5, 2}));
  EXPECT_FALSE(LastDateInFuture({2024, 5, 2}, {2024, 5, 2}));
  EXPECT_FALSE(LastDateInFuture({2024, 5, 1}, {2024, 5, 2}));
  // 31 April 2031 is later than today but not a real date, so it is not in the future.
  EXPECT_FALSE(LastDateInFuture({2031, 4, 31}, {2024, 5, 2}));  // no such date
}

}  // namespace
}  // namespace tarvo::runner
