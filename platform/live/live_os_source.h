#pragma once
// This computer's time zone ($TZ, else /etc/localtime); it has no
// extended version record.
#include <memory>
#include <string>

#include "platform/os_source.h"

namespace plat {

std::unique_ptr<OsSource> makeLiveOsSource();

struct LocalZone {
  std::string id;  // the IANA name ("Europe/Berlin"), or the rule itself
  TimeZoneInformation info;
};
// The zone of this process: $TZ, else /etc/localtime; UTC when neither
// tells.
LocalZone readLocalZone();

}  // namespace plat
