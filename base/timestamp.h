#pragma once

#include <chrono>
#include <string>

namespace base {

// UTC "YYYY-MM-DDTHH:MM:SS.mmmZ" (24 characters). Milliseconds are truncated, never rounded;
// a time before the Unix epoch is written as the epoch itself.
std::string format_utc_timestamp(std::chrono::system_clock::time_point when);

std::string now_utc_timestamp();

}  // namespace base
