#pragma once
// The computer's network identity: host addresses, adapters, installed
// protocols, services and clients, and adapter hardware addresses.
#include <cstdint>
#include <string>
#include <vector>

#include "collect/collector.h"
#include "collect/scan_text.h"
#include "platform/network_source.h"

class TWinsock {
 public:
  std::string Description;
  uint16_t MajorVersion = 0;
  uint16_t MinorVersion = 0;
  std::string Status;

  void GetInfo(CollectorContext& ctx);
};

class TNetwork {
 public:
  explicit TNetwork(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();
  void WriteSection(ScanText& list) const;

  // The local host's IPv4 addresses as one comma-separated text.
  std::string ReadIPAddresses();

  std::vector<std::string> IPAddresses;
  std::vector<std::string> MACAddresses;
  std::vector<std::string> Adapters;
  int32_t CardAdapterIndex = -1;
  std::vector<std::string> Protocols;
  std::vector<std::string> Services;
  std::vector<std::string> Clients;
  TWinsock WinSock;

 private:
  uint8_t CallNetbios(plat::Ncb& ncb);
  std::vector<uint8_t> EnumLanas();
  uint8_t ResetLana(uint8_t lana);
  std::string ReadLanaMACAddress(uint8_t lana);

  CollectorContext& ctx_;
};
