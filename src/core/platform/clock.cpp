/*
 * Converts between system-clock time points and local calendar fields, checks calendar dates, and
 * reads or sets a file's last write time through std::filesystem, moving between file_clock and
 * system_clock.
 */
#include "platform/clock.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace qlx {

DateTime localDateTime(TimePoint t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &tt);
#else
  localtime_r(&tt, &tm);
#endif
  // std::tm counts years from 1900 and months from 0, so the fields are shifted back to calendar
  // numbers.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<TimePoint> fromLocalDateTime(const DateTime& dt) {
  // daysInMonth gives 0 for a month outside 1..12, so the day check also rejects such a month;
  // years before 1900 are refused.
  if (dt.year < 1900 || dt.day < 1 || dt.day > daysInMonth(dt.year, dt.month) || dt.hour < 0 ||
      dt.hour > 23 || dt.minute < 0 || dt.minute > 59 || dt.second < 0 || dt.second > 59)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = dt.year - 1900;
  tm.tm_mon = dt.month - 1;
  tm.tm_mday = dt.day;
  tm.tm_hour = dt.hour;
  tm.tm_min = dt.minute;
  tm.tm_sec = dt.second;
  tm.tm_isdst = -1;  // let the system say whether summer time applies
  const std::time_t tt = std::mktime(&tm);
  // mktime reports a time it cannot represent as -1.
  if (tt == static_cast<std::time_t>(-1)) return std::nullopt;
  // The clock counts in fine steps and ends in the 2260s; a later date is no time it can hold.
  using Seconds = std::chrono::seconds;
  constexpr auto kLast =
      std::chrono::duration_cast<Seconds>(std::chrono::system_clock::duration::max()).count();
  constexpr auto kFirst =
      std::chrono::duration_cast<Seconds>(std::chrono::system_clock::duration::min()).count();
  if (tt >= kLast || tt <= kFirst) return std::nullopt;
  return std::chrono::system_clock::from_time_t(tt);
}

std::optional<TimePoint> lastWriteTime(std::string_view path) {
  std::error_code ec;
  const auto ft = std::filesystem::last_write_time(nativePath(path), ec);
  if (ec) return std::nullopt;
  // to_sys can yield a duration other than system_clock's, so the result is cast to TimePoint's
  // duration.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(ft));
}

}  // namespace qlx

namespace qlx {

bool setLastWriteTime(std::string_view path, TimePoint t) {
  std::error_code ec;
  std::filesystem::last_write_time(
      nativePath(path),
      std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
          std::chrono::file_clock::from_sys(t)),
      ec);
  // Any filesystem error, a missing file included, gives false.
  return !ec;
}

}  // namespace qlx
