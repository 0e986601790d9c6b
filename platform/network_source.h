#pragma once
// The socket layer's start-up and host look-up, and the adapter status
// service that numbers adapters (LANAs) and reports their hardware address.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace plat
