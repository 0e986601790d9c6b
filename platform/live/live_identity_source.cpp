#include "platform/identity_source.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/live/live_computer_name.h"

namespace plat {

namespace {

std::string dotted(const in_addr& a) {
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

void addUnique(std::vector<std::string>& list, const std::string& address) {
  if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

class LiveIdentitySource : public IdentitySource {
 public:
  LiveIdentitySource(std::chrono::milliseconds lookupTimeout, std::string hostnameFile)
      : lookupTimeout_(lookupTimeout), hostnameFile_(std::move(hostnameFile)) {}

  std::optional<std::string> hostName() override { return liveComputerName(hostnameFile_); }
  int processorCount() override {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
  }
  std::optional<std::string> userName() override {
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    return std::string(found->pw_name);
  }
  std::optional<std::vector<std::string>> ipv4Addresses(const std::string& host) override {
    std::vector<std::string> out;
    // This computer's name stands for its interfaces' addresses first, as
    // the local resolver of the original platform answers.
    if (host == hostName().value_or("")) {
      ifaddrs* list = nullptr;
      if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
          if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
          if ((i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
          addUnique(out, dotted(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr));
        }
        freeifaddrs(list);
      }
      if (!out.empty()) return out;
    }
    return lookupIPv4(host, lookupTimeout_);
  }

 private:
  std::chrono::milliseconds lookupTimeout_;
  std::string hostnameFile_;
};

std::optional<std::string> optionalText(const nlohmann::ordered_json& s, const char* name, const char* fallback) {
  auto it = s.find(name);
  if (it == s.end()) return fallback ? std::optional<std::string>(fallback) : std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

class FixtureIdentitySource : public IdentitySource {
 public:
  explicit FixtureIdentitySource(const nlohmann::ordered_json& s) : section_(s) {
    host_ = optionalText(s, "hostName", "FIXTUREPC");
    user_ = optionalText(s, "userName", nullptr);
    count_ = s.value("processorCount", 1);
  }
  std::optional<std::string> hostName() override { return host_; }
  int processorCount() override { return count_; }
  std::optional<std::string> userName() override { return user_; }
  std::optional<std::vector<std::string>> ipv4Addresses(const std::string& host) override {
    auto all = section_.find("addresses");
    if (all == section_.end() || !all->is_object()) return std::nullopt;
    auto it = all->find(host);
    if (it == all->end() || !it->is_array()) return std::nullopt;
    return it->get<std::vector<std::string>>();
  }

 private:
  nlohmann::ordered_json section_;
  std::optional<std::string> host_;
  std::optional<std::string> user_;
  int count_ = 1;
};

}  // namespace

std::unique_ptr<IdentitySource> makeLiveIdentitySource(std::chrono::milliseconds lookupTimeout,
                                                       const std::string& hostnameFile) {
  return std::make_unique<LiveIdentitySource>(lookupTimeout, hostnameFile);
}

std::unique_ptr<IdentitySource> makeFixtureIdentitySource(const nlohmann::ordered_json& section) {
  return std::make_unique<FixtureIdentitySource>(section);
}

}  // namespace plat
