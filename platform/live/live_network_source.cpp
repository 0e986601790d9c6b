/*
 * Serves socket startup, host look-ups and NetBIOS adapter queries from the running system.
 * Look-ups go through hostAddresses: this computer's own names answer with its interface
 * addresses, and other names go to getaddrinfo on a helper thread bounded by the timeout. NetBIOS
 * adapters are the up, non-loopback Ethernet-type interfaces in sysfs, sorted by ifindex. NCBENUM
 * refreshes the cached list, and later commands index into it by lana number, so a command before
 * any NCBENUM finds no adapters.
 */
#include "platform/live/live_network_source.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/common/bounded_call.h"
#include "platform/common/text.h"
#include "platform/live/live_computer_name.h"

namespace plat {

namespace {

void addUnique(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Only the exact 17-character form "aa:bb:cc:dd:ee:ff" is accepted.
bool parseMac(const std::string& text, uint8_t (&mac)[6]) {
  unsigned b[6];
  if (text.size() != 17 || std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
    return false;
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(b[i]);
  return true;
}

class LiveNetworkSource : public NetworkSource {
 public:
  LiveNetworkSource(std::chrono::milliseconds lookupTimeout, LiveRoots roots)
      : lookupTimeout_(lookupTimeout), roots_(std::move(roots)) {}

  // Reports version 2.2 whatever was requested, and always succeeds.
  int wsaStartup(uint16_t, WsaData& data) override {
    data.highVersion = 0x0202;
    data.description = "Sockets 2.2";
    data.systemStatus = "Running";
    return 0;
  }
  void wsaCleanup() override {}

  std::optional<std::vector<std::string>> hostByName(const std::string& name) override {
    return hostAddresses(name, roots_.hostnameFile, lookupTimeout_);
  }

  uint8_t netbios(Ncb& ncb) override {
    if (ncb.command == Ncb::NCBENUM) adapters_ = liveLanaAdapters(roots_);
    if (ncb.command == Ncb::NCBENUM) {
      // An empty buffer has no room for the count byte.
      if (ncb.buffer.empty()) return Ncb::NRC_BRIDGE;
      // The first byte holds the count, so at most size - 1 lana numbers fit: 3 adapters and a
      // 3-byte buffer give a count of 2 and lanas 0 and 1.
      size_t n = std::min(adapters_.size(), ncb.buffer.size() - 1);
      ncb.buffer[0] = static_cast<uint8_t>(n);
      for (size_t i = 0; i < n; ++i) ncb.buffer[i + 1] = static_cast<uint8_t>(i);
      return Ncb::NRC_GOODRET;
    }
    // A lana out of range, including any lana before the first enumeration, fails.
    if (ncb.lana >= adapters_.size()) return Ncb::NRC_BRIDGE;
    if (ncb.command == Ncb::NCBRESET) return Ncb::NRC_GOODRET;
    // Copies the 6-byte MAC to the start of the buffer; a buffer shorter than 6 bytes falls
    // through to failure.
    if (ncb.command == Ncb::NCBASTAT && ncb.buffer.size() >= 6) {
      std::copy(std::begin(adapters_[ncb.lana].mac), std::end(adapters_[ncb.lana].mac), ncb.buffer.begin());
      return Ncb::NRC_GOODRET;
    }
    return Ncb::NRC_BRIDGE;
  }

 private:
  std::chrono::milliseconds lookupTimeout_;
  LiveRoots roots_;
  std::vector<LiveAdapter> adapters_;
};

}  // namespace

std::vector<LiveAdapter> liveLanaAdapters(const LiveRoots& roots) {
  std::vector<std::pair<int, LiveAdapter>> found;
  const std::string net = roots.sys + "/class/net";
  for (const auto& name : listFolder(net)) {
    const std::string base = net + "/" + name + "/";
    if (readFirstLine(base + "type") != "1") continue;  // Ethernet-like, 6-byte address
    // sysfs writes the flags in hex, such as "0x1003".
    unsigned long flags = std::strtoul(readFirstLine(base + "flags").c_str(), nullptr, 16);
    if (!(flags & IFF_UP) || (flags & IFF_LOOPBACK)) continue;
    LiveAdapter a;
    a.name = name;
    // Interfaces without a parseable 6-byte address are left out.
    if (!parseMac(readFirstLine(base + "address"), a.mac)) continue;
    // An unreadable ifindex counts as 0.
    found.emplace_back(std::atoi(readFirstLine(base + "ifindex").c_str()), a);
  }
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<LiveAdapter> adapters;
  for (auto& f : found) adapters.push_back(f.second);
  return adapters;
}

std::vector<std::string> liveInterfaceAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Entries without an address, or with a non-IPv4 one, are skipped.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
    // addUnique keeps only the first occurrence, so an address on two interfaces is listed once.
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) addUnique(addresses, text);
  }
  freeifaddrs(list);
  return addresses;
}

std::optional<std::vector<std::string>> hostAddresses(const std::string& name, const std::string& hostnameFile,
                                                      std::chrono::milliseconds timeout) {
  // Our own names are answered from our adapters, as the system we stand in
  // for does; a hosts file usually maps the running name to loopback only,
  // and a configured name that differs from it to nothing.
  if (isOwnHostName(name, hostnameFile)) {
    auto addresses = liveInterfaceAddresses();
    // With no usable interface address, the running host name is resolved instead.
    if (!addresses.empty()) return addresses;
    const std::string running = runningHostName();
    // If the running name is empty too, the name is looked up as given.
    if (!running.empty()) return lookupIPv4(running, timeout);
  }
  return lookupIPv4(name, timeout);
}

std::optional<std::vector<std::string>> lookupIPv4(const std::string& name, std::chrono::milliseconds timeout) {
  // getaddrinfo has no timeout of its own; the helper thread owns its copy
  // of the name and ends when the resolver gives up.
  std::function<std::optional<std::vector<std::string>>()> lookup = [name] {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // A resolver failure gives nullopt. A result with no IPv4 entries gives an empty list instead.
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result)
      return std::optional<std::vector<std::string>>();
    std::vector<std::string> addresses;
    for (addrinfo* a = result; a; a = a->ai_next) {
      if (a->ai_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) addUnique(addresses, text);
    }
    freeaddrinfo(result);
    return std::optional<std::vector<std::string>>(std::move(addresses));
  };
  // Waits at most `timeout` for the helper thread.
  return runBounded(std::move(lookup), timeout);
}

std::unique_ptr<NetworkSource> makeLiveNetworkSource(std::chrono::milliseconds lookupTimeout, const LiveRoots& roots) {
  return std::make_unique<LiveNetworkSource>(lookupTimeout, roots);
}

}  // namespace plat
