/*
 * Supplies the clock in two ways. The live source reads the wall clock through gettimeofday and
 * converts it to local time. The fixture source returns one fixed moment parsed from the section's
 * now text, with a default when it is absent.
 */
#include "platform/system_source.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace plat {

namespace {

class LiveSystemSource : public SystemSource {
 public:
  DateTime now() override {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    // Microseconds are cut to milliseconds: 123456 gives 123.
    return encodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           encodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  }
};

class FixtureSystemSource : public SystemSource {
 public:
  explicit FixtureSystemSource(const nlohmann::ordered_json& s)
      : now_(parseFixtureDateTime(s.value("now", "2024-03-05 07:08:09"))) {}
  DateTime now() override { return now_; }

 private:
  DateTime now_;
};

}  // namespace

DateTime parseFixtureDateTime(const std::string& text) {
  DateParts p;
  int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &p.year, &p.month, &p.day, &p.hour, &p.minute, &p.second);
  // Only a date alone or a full date and time parse; "2024-03-05 07:08" fills five fields and
  // throws.
  if (n != 3 && n != 6) throw DateError("bad fixture date-time '" + text + "'");
  return encodeDateTime(p);
}

std::unique_ptr<SystemSource> makeLiveSystemSource() { return std::make_unique<LiveSystemSource>(); }

std::unique_ptr<SystemSource> makeFixtureSystemSource(const nlohmann::ordered_json& section) {
  return std::make_unique<FixtureSystemSource>(section);
}

}  // namespace plat
