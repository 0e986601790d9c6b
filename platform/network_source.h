#pragma once
// The socket layer's start-up and host look-up, and the adapter status
// service that numbers adapters (LANAs) and reports their hardware address.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace plat {

struct WsaData {
  uint16_t highVersion = 0;  // low byte major, high byte minor
  std::string description;
  std::string systemStatus;
};

// One adapter-status request block.
struct Ncb {
  static constexpr uint8_t NCBENUM = 0x37;
  static constexpr uint8_t NCBRESET = 0x32;
  static constexpr uint8_t NCBASTAT = 0x33;
  static constexpr uint8_t NRC_GOODRET = 0x00;
  static constexpr uint8_t NRC_BRIDGE = 0x23;  // no such adapter

  uint8_t command = 0;
  uint8_t lana = 0;
  std::string callName;
  std::vector<uint8_t> buffer;  // its size is the request's length
};

class NetworkSource {
 public:
  virtual ~NetworkSource() = default;
  // 0 on success.
  virtual int wsaStartup(uint16_t version, WsaData& data) = 0;
  virtual void wsaCleanup() = 0;
  // The IPv4 addresses of a host name, in resolver order; nullopt when the
  // name does not resolve.
  virtual std::optional<std::vector<std::string>> hostByName(const std::string& name) = 0;
  // Runs one request; returns its return code.
  virtual uint8_t netbios(Ncb& ncb) = 0;
};

// A name server that does not answer must not hold up a scan.
constexpr std::chrono::milliseconds kHostLookupTimeout{2000};

// The IPv4 addresses of a host name from the system resolver, in resolver
// order, duplicates left out; nullopt when the name does not resolve or the
// resolver has not answered within `timeout`.
std::optional<std::vector<std::string>> lookupIPv4(const std::string& name,
                                                   std::chrono::milliseconds timeout = kHostLookupTimeout);

std::unique_ptr<NetworkSource> makeLiveNetworkSource(std::chrono::milliseconds lookupTimeout = kHostLookupTimeout);
// {"wsa": {"fail": 10091} | {"highVersion": 514, "description": "...", "status": "..."},
//  "hosts": {"PC01": ["10.0.0.5", "10.0.0.6"], "OTHER": null},
//  "netbios": {"enum": 0, "lanas": [{"lana": 0, "reset": 0, "astat": 0, "mac": "00 0C 29 AB CD EF"}]}}
std::unique_ptr<NetworkSource> makeFixtureNetworkSource(const nlohmann::ordered_json& section);

// Live adapters, for the adapter-status service and the tests: interfaces
// that are up, not loopback and have a 6-byte hardware address, in index order.
struct LiveAdapter {
  std::string name;
  uint8_t mac[6] = {};
};
std::vector<LiveAdapter> liveLanaAdapters();
// The IPv4 addresses of the interfaces that are up and not loopback, in
// interface-list order.
std::vector<std::string> liveInterfaceAddresses();

}  // namespace plat
