/*
 * Reads the local time zone from $TZ, taken as a zoneinfo file or a POSIX rule, else from
 * /etc/localtime, else falls back to UTC. A file's rule is the POSIX string in its TZif footer,
 * found by tzifFooter and read by parsePosixTimeZone. LiveOsSource reads the zone anew on each
 * call and never has a version record.
 */
#include "platform/live/live_os_source.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/common/text.h"
#include "platform/live/time_zone_rules.h"

namespace plat {

namespace {

const std::string kZoneInfo = "/usr/share/zoneinfo/";

TimeZoneInformation utcZone() {
  TimeZoneInformation tz;
  tz.standardName = "UTC";
  return tz;
}

std::optional<TimeZoneInformation> zoneOfFile(const std::string& path) {
  std::string bytes;
  if (!readTextFile(path, bytes)) return std::nullopt;
  // nullopt when the file cannot be read or its footer does not parse as a rule.
  return parsePosixTimeZone(tzifFooter(bytes));
}

// The IANA name of /etc/localtime: /etc/timezone, else the link's target.
std::string systemZoneId() {
  std::string id = trimAnsi(readFirstLine("/etc/timezone"));
  if (!id.empty()) return id;
  char buf[512];
  // The buffer keeps one byte spare; readlink does not terminate the string, so the length n is
  // used.
  ssize_t n = readlink("/etc/localtime", buf, sizeof buf - 1);
  if (n > 0) {
    std::string target(buf, static_cast<size_t>(n));
    size_t at = target.find("zoneinfo/");
    // Nine is the length of "zoneinfo/": "../usr/share/zoneinfo/Europe/Berlin" gives
    // "Europe/Berlin".
    if (at != std::string::npos) return target.substr(at + 9);
  }
  // When neither source names the zone, the id is "UTC" even though the file's rule is used.
  return "UTC";
}

class LiveOsSource : public OsSource {
 public:
  // Always nullopt.
  std::optional<VersionExRecord> versionEx() override { return std::nullopt; }
  TimeZoneInformation timeZoneInformation() override { return readLocalZone().info; }
};

}  // namespace

LocalZone readLocalZone() {
  LocalZone zone;
  const char* env = std::getenv("TZ");
  if (env && *env) {
    // A leading ':' is dropped, so ":Europe/Paris" becomes "Europe/Paris".
    std::string tz = env[0] == ':' ? env + 1 : env;
    std::string path = !tz.empty() && tz[0] == '/' ? tz : kZoneInfo + tz;
    // Names containing ".." are never opened as files, though they may still parse as a rule
    // below.
    if (tz.find("..") == std::string::npos) {
      if (auto info = zoneOfFile(path)) {
        size_t at = tz.find("zoneinfo/");
        // For an absolute path, the id is the part after "zoneinfo/"; otherwise the id is the
        // value as given.
        zone.id = tz[0] == '/' && at != std::string::npos ? tz.substr(at + 9) : tz;
        zone.info = *info;
        return zone;
      }
    }
    // A value that names no readable file, such as "EST5EDT" with no such file present, is parsed
    // as a rule itself.
    if (auto info = parsePosixTimeZone(tz)) {
      zone.id = tz;
      zone.info = *info;
      return zone;
    }
  }
  if (auto info = zoneOfFile("/etc/localtime")) {
    zone.id = systemZoneId();
    zone.info = *info;
    return zone;
  }
  zone.id = "UTC";
  zone.info = utcZone();
  return zone;
}

std::unique_ptr<OsSource> makeLiveOsSource() { return std::make_unique<LiveOsSource>(); }

}  // namespace plat
