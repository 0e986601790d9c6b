#pragma once
// Date-times as the day count the collectors and reports work with (days
// since 1899-12-30, time of day as the fraction), and the one formatter of
// date patterns (dd, mm, yyyy, hh, nn, ss, AM/PM, ...) both programs share.
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

using DateTime = double;

class DateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// Throws DateError for a date or time that cannot exist.
DateTime encodeDate(int year, int month, int day);
DateTime encodeTime(int hour, int minute, int second, int msec);
DateTime encodeDateTime(const DateParts& p);
DateParts decodeDateTime(DateTime dt);
// 1 Sunday .. 7 Saturday.
int dayOfWeek(DateTime dt);
bool isLeapYear(int year);
int daysInMonth(int year, int month);

struct FormatSettings {
  std::string shortDateFormat = "dd/mm/yyyy";
  std::string longTimeFormat = "hh:nn:ss";
  char dateSeparator = '/';
  char timeSeparator = ':';
};

// Tokens: d dd ddd dddd ddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// t tt c am/pm a/p, "/" and ":" (the separators), quoted text; "m" or "mm"
// right after an hour token means minutes.
std::string formatDateTime(std::string_view pattern, DateTime dt, const FormatSettings& fs = {});

}  // namespace plat
