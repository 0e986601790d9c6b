/*
 * Reads a POSIX TZ rule into the zone record, finds that rule on the last line of a TZif file, and
 * writes a zone record as its 44-byte little-endian registry value. RuleReader walks the text from
 * left to right, and each of its parsers moves the cursor i only past what it consumed.
 * parsePosixTimeZone calls these parsers in the rule's order: standard name, offset, daylight
 * name, optional offset, then two transition dates.
 */
#include "platform/live/time_zone_rules.h"

#include <algorithm>
#include <cctype>

namespace plat {

namespace {

struct RuleReader {
  std::string_view s;
  size_t i = 0;

  bool done() const { return i >= s.size(); }
  char peek() const { return done() ? '\0' : s[i]; }

  // "CET" or "<+0330>"; "" when there is no name here.
  std::string name() {
    // The angle-bracket form allows digits and signs in the name. The brackets are not part of the
    // name, and an unclosed bracket gives no name.
    if (peek() == '<') {
      size_t end = s.find('>', i);
      if (end == std::string_view::npos) return {};
      std::string n(s.substr(i + 1, end - i - 1));
      i = end + 1;
      return n;
    }
    size_t start = i;
    while (!done() && std::isalpha(static_cast<unsigned char>(peek()))) ++i;
    // A bare name needs at least three letters. A shorter run rewinds the cursor, so nothing is
    // consumed.
    if (i - start < 3) {
      i = start;
      return {};
    }
    return std::string(s.substr(start, i - start));
  }

  bool number(int& out) {
    if (done() || !std::isdigit(static_cast<unsigned char>(peek()))) return false;
    out = 0;
    while (!done() && std::isdigit(static_cast<unsigned char>(peek()))) {
      out = out * 10 + (peek() - '0');
      // Rejects any value past 100000, which keeps h * 3600 in offset within int.
      if (out > 100000) return false;
      ++i;
    }
    return true;
  }

  // [+-]hh[:mm[:ss]] in seconds.
  bool offset(int& seconds) {
    int sign = 1;
    if (peek() == '+' || peek() == '-') {
      if (peek() == '-') sign = -1;
      ++i;
    }
    int h = 0, m = 0, sec = 0;
    if (!number(h)) return false;
    if (peek() == ':') {
      ++i;
      if (!number(m)) return false;
      if (peek() == ':') {
        ++i;
        if (!number(sec)) return false;
      }
    }
    // POSIX offsets are positive west of UTC, which matches the sign of bias: "-1" gives -3600.
    seconds = sign * (h * 3600 + m * 60 + sec);
    return true;
  }

  // ",Mm.w.d[/time]" into a transition rule; Julian days give no rule.
  bool date(SystemTime& out) {
    out = {};
    int month = 0, week = 0, weekday = 0;
    bool julian = false;
    if (peek() == 'M') {
      ++i;
      if (!number(month) || peek() != '.') return false;
      ++i;
      if (!number(week) || peek() != '.') return false;
      ++i;
      if (!number(weekday)) return false;
      // wDay will hold the week of the month (1 to 5) and wDayOfWeek a value from 0 to 6. Anything
      // else rejects the rule.
      if (month < 1 || month > 12 || week < 1 || week > 5 || weekday > 6) return false;
    } else {
      julian = true;
      if (peek() == 'J') ++i;
      int day = 0;
      if (!number(day)) return false;
    }
    // Without a /time, a transition happens at 02:00 local time.
    int time = 2 * 3600;
    // The comma operator skips the slash before the time is read.
    if (peek() == '/' && (++i, !offset(time))) return false;
    // A Julian-day date is consumed, but out stays zeroed. parsePosixTimeZone reads a zeroed date
    // as no transition.
    if (julian) return true;
    // Times outside the day (an extension of the rule) are kept within it.
    time = std::clamp(time, 0, 24 * 3600 - 1);
    out.wMonth = static_cast<uint16_t>(month);
    out.wDay = static_cast<uint16_t>(week);
    out.wDayOfWeek = static_cast<uint16_t>(weekday);
    // A /25 time is 90000 seconds, which is clamped to 86399 and gives 23:59:59. A time of 3 hours
    // gives 3:00:00.
    out.wHour = static_cast<uint16_t>(time / 3600);
    out.wMinute = static_cast<uint16_t>(time / 60 % 60);
    out.wSecond = static_cast<uint16_t>(time % 60);
    return true;
  }
};

// Rounds half away from zero: 90 gives 2, -90 gives -2 and 29 gives 0.
int roundMinutes(int seconds) { return seconds >= 0 ? (seconds + 30) / 60 : -((-seconds + 30) / 60); }

// Writes the low byte first.
void putLE32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void putSystemTime(std::string& out, const SystemTime& t) {
  // Writes each of the eight fields as two little-endian bytes, 16 bytes in all, in this fixed
  // order.
  for (uint16_t v : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  }
}

}  // namespace

std::optional<TimeZoneInformation> parsePosixTimeZone(std::string_view rule) {
  RuleReader r{rule};
  TimeZoneInformation tz;
  tz.standardName = r.name();
  int stdOffset = 0;
  // For "CET-1CEST,M3.5.0,M10.5.0/3" the name is CET, the offset is -3600 seconds and the bias is
  // -60 minutes.
  if (tz.standardName.empty() || !r.offset(stdOffset)) return std::nullopt;
  tz.bias = roundMinutes(stdOffset);
  // A rule with no daylight name is standard time only, with no transitions.
  if (r.done()) return tz;
  tz.daylightName = r.name();
  if (tz.daylightName.empty()) return std::nullopt;
  // Without an explicit offset, daylight time is one hour ahead. For CEST that is -7200 seconds,
  // so daylightBias is -120 - (-60) = -60.
  int dstOffset = stdOffset - 3600;
  // An explicit daylight offset is read only when something other than a comma follows the
  // daylight name.
  if (r.peek() != ',' && !r.done() && !r.offset(dstOffset)) return std::nullopt;
  tz.daylightBias = roundMinutes(dstOffset) - tz.bias;
  if (r.peek() != ',') {
    // No rule given: the zone names daylight time but says nothing of when.
    tz.daylightBias = 0;
    return r.done() ? std::optional(tz) : std::nullopt;
  }
  ++r.i;
  // The daylight start comes first, then a comma, then the standard start. Any text after the
  // second date rejects the rule.
  if (!r.date(tz.daylightDate) || r.peek() != ',') return std::nullopt;
  ++r.i;
  if (!r.date(tz.standardDate) || !r.done()) return std::nullopt;
  // A Julian date on either side leaves wMonth at 0. Both dates are then cleared, so the zone
  // keeps its biases but never switches.
  if (tz.daylightDate.wMonth == 0 || tz.standardDate.wMonth == 0) {
    tz.daylightDate = {};
    tz.standardDate = {};
  }
  return tz;
}

std::string tzifFooter(std::string_view bytes) {
  // The TZif header alone is 44 bytes. Version 1 files, whose fifth byte is NUL, carry no footer.
  if (bytes.size() < 44 || bytes.substr(0, 4) != "TZif" || bytes[4] < '2') return {};
  if (bytes.back() != '\n') return {};
  // The footer sits between the last two newlines, and starting the search at size - 2 skips the
  // final newline. A file with no earlier newline gives "".
  size_t start = bytes.rfind('\n', bytes.size() - 2);
  if (start == std::string_view::npos) return {};
  return std::string(bytes.substr(start + 1, bytes.size() - start - 2));
}

std::string timeZoneRecordBytes(const TimeZoneInformation& tz) {
  std::string out;
  // The cast writes a negative bias in two's complement: -60 becomes 0xFFFFFFC4. The record totals
  // 4 + 4 + 4 + 16 + 16 = 44 bytes.
  putLE32(out, static_cast<uint32_t>(tz.bias));
  putLE32(out, static_cast<uint32_t>(tz.standardBias));
  putLE32(out, static_cast<uint32_t>(tz.daylightBias));
  putSystemTime(out, tz.standardDate);
  putSystemTime(out, tz.daylightDate);
  return out;
}

}  // namespace plat
