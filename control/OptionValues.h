// The option values the settings program stores and offers: the schedules of the first page, the
// range of its start delay, and the archive counts of the second page. The settings file keeps the
// schedule under Option1, the delay under Delay and the largest count under MAX.
#pragma once

#include <cstdint>

namespace tarvo::control {

// When the runner backs up (TMainF::Schedule); RB1 to RB4 stand for them in this order.
inline constexpr int32_t kScheduleEveryStart = 1;
inline constexpr int32_t kScheduleDaily = 2;
inline constexpr int32_t kScheduleWeekly = 3;
inline constexpr int32_t kScheduleMonthly = 4;

// The start delays the up-down DScr offers, in seconds.
inline constexpr int32_t kMinDelayOffered = 0;
inline constexpr int32_t kMaxDelayOffered = 60;

// The largest archive count the scroll bar FNS offers: until the About box raises it, and after.
inline constexpr int32_t kDefaultArchiveMax = 7;
inline constexpr int32_t kRaisedArchiveMax = 99;

}  // namespace tarvo::control
