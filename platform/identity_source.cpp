/*
 * Supplies the host name and processor count either from the running system or from one section of
 * a JSON fixture, behind the IdentitySource interface. The two factory functions are the only way
 * out of this file, so a caller chooses live or fixture data by which one it calls.
 */
#include "platform/identity_source.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace plat {

namespace {

class LiveIdentitySource : public IdentitySource {
 public:
  std::optional<std::string> hostName() override {
    char buf[256] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating NUL even when the name
    // fills the whole limit.
    if (gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
    return std::string(buf);
  }
  int processorCount() override {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; any count below 1 is reported as 1.
    return n > 0 ? static_cast<int>(n) : 1;
  }
};

class FixtureIdentitySource : public IdentitySource {
 public:
  explicit FixtureIdentitySource(const nlohmann::ordered_json& s) {
    auto it = s.find("hostName");
    // A "hostName" key that is present but not a string leaves host_ empty, so hostName() then
    // returns nullopt, as for an unreadable name.
    if (it == s.end()) host_ = "FIXTUREPC";
    else if (it->is_string()) host_ = it->get<std::string>();
    count_ = s.value("processorCount", 1);
  }
  std::optional<std::string> hostName() override { return host_; }
  int processorCount() override { return count_; }

 private:
  std::optional<std::string> host_;
  int count_ = 1;
};

}  // namespace

std::unique_ptr<IdentitySource> makeLiveIdentitySource() { return std::make_unique<LiveIdentitySource>(); }

std::unique_ptr<IdentitySource> makeFixtureIdentitySource(const nlohmann::ordered_json& section) {
  return std::make_unique<FixtureIdentitySource>(section);
}

}  // namespace plat
