/*
 * Turns a clock time into fixed-width UTC text by splitting it into whole days, a time of day and
 * a rest below one second.
 */
#include "base/timestamp.h"

#include <fmt/format.h>

namespace base {

std::string format_utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto since_epoch = duration_cast<nanoseconds>(when.time_since_epoch());
  if (since_epoch < nanoseconds::zero()) since_epoch = nanoseconds::zero();
  const auto whole_seconds = floor<seconds>(since_epoch);
  // Because whole_seconds was floored, the rest is 0 to 999 ms and cannot carry: 1.9996 s gives
  // second 1 and millisecond 999.
  const auto millis = duration_cast<milliseconds>(since_epoch - whole_seconds).count();
  const auto days_since = floor<days>(whole_seconds);
  const year_month_day date{sys_days{days_since}};
  const hh_mm_ss time_of_day{whole_seconds - days_since};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time_of_day.hours().count(), time_of_day.minutes().count(),
                     time_of_day.seconds().count(), millis);
}

std::string now_utc_timestamp() {
  return format_utc_timestamp(std::chrono::system_clock::now());
}

}  // namespace base
