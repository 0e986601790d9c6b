#pragma once
// Time-zone rules as Linux writes them (POSIX TZ rules, the footer of a
// TZif file) read into the zone record, and the record's registry form.
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_source.h"

namespace plat {

// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3") as a zone record; nullopt
// when the text is not a rule. Julian-day rules give no transition.
std::optional<TimeZoneInformation> parsePosixTimeZone(std::string_view rule);
// The POSIX rule in the footer of a TZif (version 2 or later) file's bytes;
// "" when there is none.
std::string tzifFooter(std::string_view bytes);

// The 44-byte registry form of a zone (bias, standard bias, daylight bias,
// standard date, daylight date; little-endian).
std::string timeZoneRecordBytes(const TimeZoneInformation& tz);

}  // namespace plat
