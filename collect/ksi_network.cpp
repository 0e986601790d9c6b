/*
 * Collects the NETW section. TNetwork::GetInfo first asks TWinsock for the socket layer's
 * description and version. It then resolves the host name to its addresses, lists network devices
 * as adapters and reads the installed protocols, services and clients from the class registry
 * keys. Finally it asks NetBIOS for the hardware address behind each LAN adapter number. Each
 * socket lookup opens and closes the socket layer on its own. WriteSection writes the six lists as
 * counted groups.
 */
#include "collect/ksi_network.h"

#include <algorithm>
#include <cstdio>

#include "collect/ksi_devices.h"
#include "platform/identity_source.h"
#include "platform/network_source.h"
#include "platform/common/text.h"

void TWinsock::GetInfo(CollectorContext& ctx) {
  guarded(ctx, "TWinsock.GetInfo", [&] {
    plat::WsaData data;
    plat::NetworkSource& net = ctx.platform.network();
    // Version 0x0101 is requested; on failure only Status changes, and the other fields keep their
    // earlier values.
    if (net.wsaStartup(0x0101, data) != 0) {
      Status = "Winsock cannot be initialized.";
      return;
    }
    Description = data.description.substr(0, 257);
    Status = data.systemStatus.substr(0, 129);
    // The low byte is the major number and the high byte the minor, so 0x0102 gives major 2, minor
    // 1.
    MajorVersion = data.highVersion & 0xFF;
    MinorVersion = data.highVersion >> 8;
    net.wsaCleanup();
  });
}

std::string TNetwork::ReadIPAddresses() {
  plat::NetworkSource& net = ctx_.platform.network();
  plat::WsaData data;
  std::string text;
  // Without the socket layer or a host name there is nothing to look up.
  if (net.wsaStartup(0x0101, data) != 0) return text;
  std::optional<std::string> host = ctx_.platform.identity().hostName();
  if (host) {
    if (auto addresses = net.hostByName(*host)) {
      for (const auto& a : *addresses) text += a + ",";
      if (!text.empty()) text.pop_back();
    }
  }
  net.wsaCleanup();
  return text;
}

uint8_t TNetwork::CallNetbios(plat::Ncb& ncb) { return ctx_.platform.network().netbios(ncb); }

std::vector<uint8_t> TNetwork::EnumLanas() {
  plat::Ncb ncb;
  ncb.command = plat::Ncb::NCBENUM;
  ncb.buffer.assign(255, 0);
  // A failed enumeration reads as zero adapters.
  if (CallNetbios(ncb) != 0) ncb.buffer[0] = 0;
  // The first byte is the count and the adapter numbers follow it; the count is clamped to the 254
  // bytes after that first byte.
  const size_t count = std::min<size_t>(ncb.buffer[0], ncb.buffer.size() - 1);
  return std::vector<uint8_t>(ncb.buffer.begin() + 1, ncb.buffer.begin() + 1 + static_cast<long>(count));
}

uint8_t TNetwork::ResetLana(uint8_t lana) {
  plat::Ncb ncb;
  ncb.command = plat::Ncb::NCBRESET;
  ncb.lana = lana;
  return CallNetbios(ncb);
}

std::string TNetwork::ReadLanaMACAddress(uint8_t lana) {
  plat::Ncb ncb;
  ncb.command = plat::Ncb::NCBASTAT;
  ncb.lana = lana;
  // The name is an asterisk padded with spaces to 16 characters.
  ncb.callName = "*" + std::string(15, ' ');
  ncb.buffer.assign(60 + 16 * 18, 0);
  // A failure yields this placeholder, which the duplicate check in GetInfo lets through at most
  // once.
  if (CallNetbios(ncb) != 0) return "??:??:??:??:??:??";
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", ncb.buffer[0], ncb.buffer[1], ncb.buffer[2],
                ncb.buffer[3], ncb.buffer[4], ncb.buffer[5]);
  return text;
}

void TNetwork::GetInfo() {
  guarded(ctx_, "TNetwork.GetInfo", [&] {
    WinSock.GetInfo(ctx_);

    IPAddresses.clear();
    const std::string ips = ReadIPAddresses();
    for (size_t start = 0; !ips.empty() && start <= ips.size();) {
      size_t comma = ips.find(',', start);
      if (comma == std::string::npos) comma = ips.size();
      IPAddresses.push_back(ips.substr(start, comma - start));
      start = comma + 1;
    }

    Adapters.clear();
    CardAdapterIndex = -1;
    for (const TDevice& d : devicesOfClass(ctx_, DeviceClassNet)) {
      Adapters.push_back(!d.FriendlyName.empty() ? d.FriendlyName : d.DeviceDesc);
      // Marks the first adapter that has a non-empty Location; the index stays -1 if no adapter
      // has one.
      if (!d.Location.empty() && CardAdapterIndex == -1) CardAdapterIndex = static_cast<int32_t>(Adapters.size()) - 1;
    }

    const bool win2000 = ctx_.state.IsWin2000;
    // Windows 2000 reads Description values under the network control key; other systems read
    // DriverDesc under the device class key.
    const std::string root = win2000 ? "SYSTEM\\CurrentControlSet\\Control\\Network" : ctx_.state.DeviceClassKey;
    const std::string valueName = win2000 ? "Description" : "DriverDesc";
    CollectClassValues(ctx_, root, "NetTrans", valueName, Protocols);
    CollectClassValues(ctx_, root, "NetService", valueName, Services);
    CollectClassValues(ctx_, root, "NetClient", valueName, Clients);

    MACAddresses.clear();
    for (uint8_t lana : EnumLanas()) {
      // Only adapters that reset without error are queried.
      if (ResetLana(lana) != 0) continue;
      std::string mac = ReadLanaMACAddress(lana);
      bool known = false;
      // The duplicate check ignores case, so an address reached through more than one adapter
      // number is listed once.
      for (const auto& m : MACAddresses) known = known || plat::sameText(m, mac);
      if (!known) MACAddresses.push_back(mac);
    }
  });
}

void TNetwork::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "NETW");
  AppendListLines(Adapters, "Count", "Adapter", list);
  AppendListLines(Protocols, "ProtoCount", "Protocol", list);
  AppendListLines(Services, "ServiceCount", "Service", list);
  AppendListLines(Clients, "ClientCount", "Client", list);
  AppendListLines(IPAddresses, "IPCount", "IPAddress", list);
  AppendListLines(MACAddresses, "MACCount", "MACAddress", list);
  scantext::appendEndTag(list, "NETW");
}
