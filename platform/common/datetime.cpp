/*
 * Converts calendar dates and clock times to and from a double day count, and renders such values
 * through a token pattern. The whole part counts days from 1899-12-30 and the fraction is the time
 * of day. Encoding checks every field and throws DateError. Decoding splits the value into a whole
 * day and rounded milliseconds, then inverts the day arithmetic. formatInto decodes the value once
 * and walks the pattern token by token, recursing into the FormatSettings short date and long time
 * formats for ddddd, t, tt and c.
 */
#include "platform/common/datetime.h"

#include <cmath>
#include <cstdio>

#include "platform/common/text.h"

namespace plat {

bool isLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Months outside 1..12 throw instead of indexing past the table; daysInMonth(2000, 2) is 29 and
// daysInMonth(1900, 2) is 28.
int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) throw DateError("Invalid argument to date encode");
  return (month == 2 && isLeapYear(year)) ? 29 : days[month - 1];
}

// Days from 0001-01-01 (proleptic Gregorian) to the date.
static long long serialDay(int y, int m, int d) {
  // Howard Hinnant's days_from_civil, shifted to the 1899-12-30 epoch later.
  y -= m <= 2;
  // Counts days from 1970-01-01, taking January and February as the last months of the year
  // before, so a leap day ends its year; for 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and
  // doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;  // days since 1970-01-01
}

static const long long kEpochShift = 25569;  // 1970-01-01 is day 25569

// Every field is checked before serialDay, and the day bound follows month and leap year;
// encodeDate(1970, 1, 1) is 0 + 25569 and encodeDate(1899, 12, 30) is 0.
DateTime encodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
    throw DateError("Invalid argument to date encode");
  return static_cast<double>(serialDay(year, month, day) + kEpochShift);
}

// Milliseconds since midnight over 86400000: 12:00:00.000 gives 0.5 and 06:00 gives 0.25.
DateTime encodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw DateError("Invalid argument to time encode");
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

DateTime encodeDateTime(const DateParts& p) {
  DateTime d = encodeDate(p.year, p.month, p.day);
  DateTime t = encodeTime(p.hour, p.minute, p.second, p.msec);
  // Before the epoch the time is subtracted, so the fraction takes the day's sign: 1899-12-29 at
  // noon is -1 - 0.5 = -1.5, which decodeDateTime reads back as day -1 at 12:00.
  return d >= 0 ? d + t : d - t;
}

DateParts decodeDateTime(DateTime dt) {
  DateParts p;
  // The time comes from the fraction's magnitude rounded to milliseconds; a fraction that rounds
  // to a full day carries into the next day away from zero, so 0.9999999999 decodes as day 1 at
  // 00:00.
  long long totalMs = std::llround(std::fabs(dt - std::trunc(dt)) * 86400000.0);
  long long days = static_cast<long long>(std::trunc(dt));
  if (totalMs >= 86400000) {
    totalMs -= 86400000;
    days += dt >= 0 ? 1 : -1;
  }
  // z is a day count with 0 at 0000-03-01; era and doe find the 400-year cycle, yoe the year in
  // it, mp the month counted from March, and months 1 and 2 belong to the next calendar year.
  long long z = days - kEpochShift + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  p.year = static_cast<int>(y + (m <= 2));
  p.month = static_cast<int>(m);
  p.day = static_cast<int>(d);
  p.hour = static_cast<int>(totalMs / 3600000);
  p.minute = static_cast<int>(totalMs / 60000 % 60);
  p.second = static_cast<int>(totalMs / 1000 % 60);
  p.msec = static_cast<int>(totalMs % 1000);
  return p;
}

int dayOfWeek(DateTime dt) {
  // floor keeps pre-epoch days in their week; r is the offset from a Saturday, so day 0 gives 7,
  // day 1 gives 1 (Sunday) and day -1 gives r 6 and 6 (Friday).
  long long days = static_cast<long long>(std::floor(dt));
  // 1899-12-30 was a Saturday (7).
  long long r = ((days % 7) + 7) % 7;
  return static_cast<int>((r + 6) % 7) + 1;
}

namespace {

const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                             "July",    "August",   "September", "October", "November", "December"};
const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Pads with zeros on the left but never shortens: pad(7, 2) is "07" and pad(123, 2) stays "123".
std::string pad(int v, int width) {
  std::string s = std::to_string(v);
  return static_cast<int>(s.size()) < width ? std::string(width - s.size(), '0') + s : s;
}

bool startsWithCI(std::string_view s, size_t i, std::string_view what) {
  // Needs i <= s.size(); the length test makes a match near the end fail instead of comparing a
  // shorter tail.
  return s.size() - i >= what.size() && sameText(s.substr(i, what.size()), what);
}

// depth counts nested expansions; ddddd, t, tt and c expand only below depth 2, so a short date
// format that holds ddddd or c stops instead of recursing forever.
void formatInto(std::string& out, std::string_view pat, DateTime dt, const FormatSettings& fs, int depth) {
  DateParts p = decodeDateTime(dt);
  bool hasAmPm = false;
  // The whole pattern is scanned first, so an AM/PM marker anywhere, even after the hours, turns
  // every h token to a 12-hour clock.
  for (size_t k = 0; k < pat.size(); ++k)
    if (startsWithCI(pat, k, "am/pm") || startsWithCI(pat, k, "a/p")) hasAmPm = true;
  // Set by h, cleared by y, m, d, n and s; quotes, separators, literals and z, t, c leave it, so
  // in "hh:mm" or "h mm" the mm still follows the hour.
  bool lastWasHour = false;
  size_t i = 0;
  while (i < pat.size()) {
    char c = pat[i];
    char lc = lowerAscii(c);
    // Counts the run of one letter in either case from i, so "MMMM" and "mmmm" are both one token
    // of length 4.
    auto run = [&](char ch) {
      size_t n = 0;
      while (i + n < pat.size() && lowerAscii(pat[i + n]) == ch) ++n;
      return n;
    };
    if (c == '"' || c == '\'') {
      // An unclosed quote copies the rest of the pattern and ends the loop with i past the end.
      size_t end = pat.find(c, i + 1);
      if (end == std::string_view::npos) end = pat.size();
      out.append(pat.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (c == '/') {
      out += fs.dateSeparator;
      ++i;
      continue;
    }
    if (c == ':') {
      out += fs.timeSeparator;
      ++i;
      continue;
    }
    if (startsWithCI(pat, i, "am/pm")) {
      out += p.hour < 12 ? "AM" : "PM";
      i += 5;
      continue;
    }
    if (startsWithCI(pat, i, "a/p")) {
      out += p.hour < 12 ? "A" : "P";
      i += 3;
      continue;
    }
    // The 12-hour form maps 0 to 12, so 00:30 shows hour 12 with AM and 13:00 shows 1 with PM.
    int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    int hourShown = hasAmPm ? hour12 : p.hour;
    switch (lc) {
      case 'y': {
        size_t n = run('y');
        // One or two y's give the last two digits, more give four: 2024 shows as "24" or "2024".
        out += n <= 2 ? pad(p.year % 100, 2) : pad(p.year, 4);
        i += n;
        lastWasHour = false;
        continue;
      }
      case 'm': {
        size_t n = run('m');
        // Only one or two m's right after an hour mean minutes; five or more m's also give the
        // long month name.
        if (lastWasHour && n <= 2) {
          out += n == 1 ? std::to_string(p.minute) : pad(p.minute, 2);
        } else if (n == 1) {
          out += std::to_string(p.month);
        } else if (n == 2) {
          out += pad(p.month, 2);
        } else if (n == 3) {
          out += kShortMonths[p.month - 1];
        } else {
          out += kLongMonths[p.month - 1];
        }
        i += n;
        lastWasHour = false;
        continue;
      }
      case 'd': {
        size_t n = run('d');
        // A run of five or more d's expands the short date format; ddd and dddd index the name
        // tables by dayOfWeek minus one.
        int wd = dayOfWeek(dt) - 1;
        if (n == 1) out += std::to_string(p.day);
        else if (n == 2) out += pad(p.day, 2);
        else if (n == 3) out += kShortDays[wd];
        else if (n == 4) out += kLongDays[wd];
        else if (depth < 2) formatInto(out, fs.shortDateFormat, dt, fs, depth + 1);
        i += n;
        lastWasHour = false;
        continue;
      }
      case 'h': {
        size_t n = run('h');
        out += n == 1 ? std::to_string(hourShown) : pad(hourShown, 2);
        i += n;
        lastWasHour = true;
        continue;
      }
      case 'n': {
        size_t n = run('n');
        out += n == 1 ? std::to_string(p.minute) : pad(p.minute, 2);
        i += n;
        lastWasHour = false;
        continue;
      }
      case 's': {
        size_t n = run('s');
        out += n == 1 ? std::to_string(p.second) : pad(p.second, 2);
        i += n;
        lastWasHour = false;
        continue;
      }
      case 'z': {
        size_t n = run('z');
        // One or two z's print milliseconds unpadded, so 5 shows as "5"; three or more give "005".
        out += n >= 3 ? pad(p.msec, 3) : std::to_string(p.msec);
        i += n;
        continue;
      }
      case 't': {
        size_t n = run('t');
        // A single t uses the fixed "h:nn"; two or more use the long time format.
        if (depth < 2) formatInto(out, n >= 2 ? fs.longTimeFormat : "h:nn", dt, fs, depth + 1);
        i += n;
        continue;
      }
      case 'c': {
        if (depth < 2) {
          formatInto(out, fs.shortDateFormat, dt, fs, depth + 1);
          // The time is added only for a nonzero fraction, so a midnight value prints as a date
          // alone.
          if (dt - std::trunc(dt) != 0) {
            out += ' ';
            formatInto(out, fs.longTimeFormat, dt, fs, depth + 1);
          }
        }
        ++i;
        continue;
      }
      default:
        out += c;
        ++i;
    }
  }
}

}  // namespace

std::string formatDateTime(std::string_view pattern, DateTime dt, const FormatSettings& fs) {
  std::string out;
  formatInto(out, pattern, dt, fs, 0);
  return out;
}

}  // namespace plat
