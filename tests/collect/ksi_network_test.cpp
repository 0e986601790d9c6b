// The network collector: the NETW lines, the adapter-status table, the
// registry road per Windows kind and the host addresses.
#include <gtest/gtest.h>

#include "collect/ksi_network.h"
#include "device_fixture.h"

using namespace devicefixture;

namespace {

// Protocol, service and client classes on every road, with a text per road.
json classRegistry() {
  // Registers a protocol, a service and a client class on each of the three registry roots. Each
  // item is stored under a numbered subkey whose value is named `valueName`, and its name ends in
  // the root's tag, so a test can tell which root was read. Only the 9x root also gets a `Link`
  // value that names the key.
  json r;
  auto addClass = [&](const std::string& root, const std::string& key, const std::string& cls, const char* valueName,
                      const std::vector<std::string>& items, bool link) {
    json values = {{"Class", cls}};
    if (link) values["Link"] = key;
    r[root + "\\" + key] = {{"values", values}};
    for (size_t i = 0; i < items.size(); ++i)
      r[root + "\\" + key + "\\000" + std::to_string(i)] = {{"values", {{valueName, items[i]}}}};
  };
  for (auto [root, valueName, tag, link] :
       {std::tuple{std::string(kNTClass), "DriverDesc", "NT", false},
        std::tuple{std::string("SYSTEM\\CurrentControlSet\\Control\\Network"), "Description", "2000", false},
        std::tuple{std::string(k9xClass), "DriverDesc", "9x", true}}) {
    const std::string t = tag;
    // "tcp/ip" differs from "TCP/IP" only in case. The tests expect just the first, so a name
    // repeated in another case adds nothing.
    addClass(root, "{GUID-P}", "NetTrans", valueName, {"TCP/IP " + t, "tcp/ip " + t, "IPX " + t}, link);
    addClass(root, "{GUID-S}", "NetService", valueName, {"Sharing " + t}, link);
    addClass(root, "{GUID-C}", "NetClient", valueName, {"Client " + t}, link);
  }
  return r;
}

json fullComputer() {
  // The host table's key is upper case while the host name is lower case, yet its two addresses
  // are still expected.
  return {{"identity", {{"hostName", "pc01"}}},
          {"network",
           {{"hosts", {{"PC01", {"10.0.0.5", "10.0.0.6"}}}},
            {"netbios", {{"lanas", {{{"lana", 0}, {"mac", "00 0C 29 AB CD EF"}}}}}}}}};
}

ScanText section(const TNetwork& n) {
  ScanText t;
  n.WriteSection(t);
  return t;
}

}  // namespace

TEST(NetworkSection, EveryListInItsOrderWithoutCounts) {
  json r = classRegistry();
  addDevice(r, k9xEnum, "PCI\\NIC\\0", {{"Class", "Net"}, {"DeviceDesc", "Fast NIC"}}, false);
  // Kind 0 reads the 9x root, as the table below shows.
  TestComputer pc(deviceComputer(r, fullComputer()), 0);
  TNetwork net(pc.ctx);
  net.GetInfo();
  // The section lists adapters, protocols, services, clients, IP addresses and then MAC addresses,
  // with no count lines. The spaced NetBIOS address turns into colon-separated form.
  EXPECT_EQ(section(net), (ScanText{"<NETW>", "Adapter=Fast NIC", "Protocol=TCP/IP 9x", "Protocol=IPX 9x",
                                    "Service=Sharing 9x", "Client=Client 9x", "IPAddress=10.0.0.5",
                                    "IPAddress=10.0.0.6", "MACAddress=00:0C:29:AB:CD:EF", "</NETW>"}));
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(NetworkClasses, EachKindReadsItsRoad) {
  // Kinds 5 and 6 read the NT class key, kind 7 reads `Control\Network`, and kinds 9 and 0 read
  // the 9x key.
  const std::pair<int, const char*> cases[] = {{5, "NT"}, {6, "NT"}, {7, "2000"}, {9, "9x"}, {0, "9x"}};
  for (const auto& [kind, tag] : cases) {
    TestComputer pc(deviceComputer(classRegistry()), kind);
    TNetwork net(pc.ctx);
    net.GetInfo();
    const std::string t = tag;
    EXPECT_EQ(net.Protocols, (std::vector<std::string>{"TCP/IP " + t, "IPX " + t})) << kind;
    EXPECT_EQ(net.Services, (std::vector<std::string>{"Sharing " + t})) << kind;
    EXPECT_EQ(net.Clients, (std::vector<std::string>{"Client " + t})) << kind;
  }
}

TEST(NetworkMac, LanaTable) {
  json lanas = json::array({
      {{"lana", 0}, {"mac", "00 0C 29 AB CD EF"}},
      {{"lana", 1}, {"mac", "00 0c 29 ab cd ef"}},
      {{"lana", 2}, {"astat", 1}},
      {{"lana", 3}, {"astat", 0x23}},
      {{"lana", 4}, {"reset", 5}, {"mac", "11 22 33 44 55 66"}},
  });
  TestComputer pc(deviceComputer(json::object(), {{"network", {{"netbios", {{"lanas", lanas}}}}}}), 0);
  TNetwork net(pc.ctx);
  net.GetInfo();
  // The five lanas give only two entries: the upper-case colon form of lana 0 and one placeholder
  // of question marks.
  EXPECT_EQ(net.MACAddresses, (std::vector<std::string>{"00:0C:29:AB:CD:EF", "??:??:??:??:??:??"}));

  // With the enumeration status set to 0x23, no MAC address is kept, even though the same lanas
  // are present.
  TestComputer failing(deviceComputer(json::object(), {{"network", {{"netbios", {{"enum", 0x23}, {"lanas", lanas}}}}}}), 0);
  TNetwork none(failing.ctx);
  none.GetInfo();
  EXPECT_TRUE(none.MACAddresses.empty());
}

TEST(NetworkHosts, AddressesOfTheHostName) {
  struct Case {
    json extra;
    std::vector<std::string> addresses;
  };
  // The first case looks up "pc01" through the upper-case hosts key, and "lost" has no entry. Both
  // later cases have addresses that would match, so the empty result comes from the missing name
  // or the failed socket startup.
  const Case cases[] = {
      {fullComputer(), {"10.0.0.5", "10.0.0.6"}},
      {{{"identity", {{"hostName", "lost"}}}}, {}},
      // No host name or no socket layer: nothing is looked up.
      {{{"identity", {{"hostName", nullptr}}}, {"network", {{"hosts", {{"", {"10.9.9.9"}}}}}}}, {}},
      {{{"identity", {{"hostName", "pc01"}}}, {"network", {{"wsa", {{"fail", 10091}}}, {"hosts", {{"pc01", {"10.0.0.5"}}}}}}}, {}},
  };
  for (const auto& c : cases) {
    TestComputer pc(deviceComputer(json::object(), c.extra), 0);
    TNetwork net(pc.ctx);
    net.GetInfo();
    EXPECT_EQ(net.IPAddresses, c.addresses) << c.extra.dump();
  }
}

TEST(NetworkAdapters, OnlyNetworkClassWithTheFirstLocatedIndex) {
  json r;
  addDevice(r, k9xEnum, "PCI\\A\\0", {{"Class", "Net"}, {"DeviceDesc", "no location"}}, false);
  addDevice(r, k9xEnum, "PCI\\B\\0", {{"Class", "Net"}, {"FriendlyName", "located"}, {"LocationInformation", "slot 2"}}, false);
  addDevice(r, k9xEnum, "PCI\\C\\0", {{"Class", "Display"}, {"DeviceDesc", "screen"}}, false);
  addDevice(r, k9xEnum, "PCI\\D\\0", {{"Class", "NetTrans"}, {"DeviceDesc", "protocol device"}}, false);
  TestComputer pc(deviceComputer(r), 0);
  TNetwork net(pc.ctx);
  net.GetInfo();
  // The "Display" device is left out, while the "NetTrans" device is listed. The "located" device
  // is named by its `FriendlyName` because it has no `DeviceDesc`.
  EXPECT_EQ(net.Adapters, (std::vector<std::string>{"no location", "located", "protocol device"}));
  // The index is that of the first adapter that has `LocationInformation`, and it stays -1 when
  // there are no adapters.
  EXPECT_EQ(net.CardAdapterIndex, 1);

  TestComputer empty(deviceComputer(json::object()), 0);
  TNetwork none(empty.ctx);
  none.GetInfo();
  EXPECT_TRUE(none.Adapters.empty());
  EXPECT_EQ(none.CardAdapterIndex, -1);
}

TEST(NetworkWinsock, VersionAndStartupFailure) {
  TestComputer pc(deviceComputer(json::object(), {{"network", {{"wsa", {{"highVersion", 0x0002}, {"description", "Sockets"}}}}}}), 0);
  TNetwork net(pc.ctx);
  net.GetInfo();
  // The high version word 0x0002 gives major 2 from its low byte and minor 0 from its high byte.
  EXPECT_EQ(net.WinSock.MajorVersion, 2);
  EXPECT_EQ(net.WinSock.MinorVersion, 0);
  EXPECT_EQ(net.WinSock.Description, "Sockets");

  TestComputer failing(deviceComputer(json::object(), {{"network", {{"wsa", {{"fail", 10091}}}}}}), 0);
  TNetwork none(failing.ctx);
  none.GetInfo();
  // A failed startup sets a fixed status text and leaves the description empty.
  EXPECT_EQ(none.WinSock.Status, "Winsock cannot be initialized.");
  EXPECT_EQ(none.WinSock.Description, "");
}
