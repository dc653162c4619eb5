#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "index/record.h"

namespace qlx {

using TimePoint = std::chrono::system_clock::time_point;
// The current time; operations take it as a value so tests can set it.
using Clock = std::function<TimePoint()>;
inline TimePoint systemNow() { return std::chrono::system_clock::now(); }

// A point in time as the local calendar shows it, to the second.
DateTime localDateTime(TimePoint t);
// The point in time a local calendar date and time names; nullopt when the
// fields do not form a real date (30 February, hour 24 and the like).
std::optional<TimePoint> fromLocalDateTime(const DateTime& dt);

bool isLeapYear(int year);
// 28 to 31; 0 for a month outside 1..12.
int daysInMonth(int year, int month);

// The time a file was last written; nullopt when it does not exist.
std::optional<TimePoint> lastWriteTime(std::string_view path);
bool setLastWriteTime(std::string_view path, TimePoint t);

}  // namespace qlx
