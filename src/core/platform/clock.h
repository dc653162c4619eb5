#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace qlx {

using TimePoint = std::chrono::system_clock::time_point;
// The current time; operations take it as a value so tests can set it.
using Clock = std::function<TimePoint()>;
inline TimePoint systemNow() { return std::chrono::system_clock::now(); }

// A local date and time. The empty date-time (all zero) is the value of an
// unset 更新日期; its text form is empty.
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool isNull() const { return year == 0 && month == 0 && day == 0; }
  bool operator==(const DateTime&) const = default;
};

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
