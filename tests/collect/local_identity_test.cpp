#include "collect/local_identity.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "collect/computer_info.h"
#include "platform/fixture/fixture_platform.h"
#include "platform/live/live_platform.h"
#include "sysinfo_fixture.h"

using namespace sysinfo_test;

namespace {

std::unique_ptr<plat::Platform> fixture(const json& j) { return plat::makeFixturePlatform(j); }

}  // namespace

TEST(LocalIdentity, ComputerNameIsTheWholeHostName) {
  struct Case {
    json host;
    const char* name;
  };
  const Case cases[] = {
      {"vm", "vm"},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
      {"build-server-0042.example.org", "build-server-0042.example.org"},  // never cut at 15
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    auto p = fixture({{"identity", {{"hostName", c.host}}}});
    EXPECT_EQ(ReadLocalComputerName(*p), c.name) << c.host.dump();
    PlatformComputerInfo info(*p);
    EXPECT_EQ(info.localComputerName(), c.name);
  }
}

TEST(LocalIdentity, FirstAddressOfTheHost) {
  auto p = fixture(json::parse(R"({"identity": {"hostName": "PC01",
      "addresses": {"PC01": ["192.0.2.7", "10.0.0.1"], "empty": [], "other": ["198.51.100.1"]}}})"));
  EXPECT_EQ(ReadIPAddress(*p, ""), "192.0.2.7");
  EXPECT_EQ(ReadIPAddress(*p, "other"), "198.51.100.1");
  EXPECT_EQ(ReadIPAddress(*p, "empty"), "");
  EXPECT_EQ(ReadIPAddress(*p, "unknown"), "");
  auto noStack = fixture(json::parse(R"({"identity": {"hostName": "PC01", "addresses": null}})"));
  EXPECT_EQ(ReadIPAddress(*noStack, ""), "");
  auto noName = fixture(json::parse(R"({"identity": {"hostName": null, "addresses": {"": ["192.0.2.9"]}}})"));
  EXPECT_EQ(ReadIPAddress(*noName, ""), "");
}

TEST(LocalIdentity, UserName) {
  EXPECT_EQ(ReadLocalUserName(*fixture({{"identity", {{"userName", "joe"}}}})), "joe");
  EXPECT_EQ(ReadLocalUserName(*fixture({{"identity", {{"userName", nullptr}}}})), "");
}

TEST(LocalIdentity, StartupKeepsProcessorsAndThePlatformFamily) {
  struct Case {
    json version;
    bool nt;
  };
  const Case cases[] = {
      {{{"platformId", 2}, {"major", 6}, {"minor", 1}}, true},  // IsWinNT is false here, IsNTPlatform true
      {{{"platformId", 2}, {"major", 4}}, true},
      {{{"platformId", 1}, {"major", 4}, {"minor", 90}}, false},
      {{{"platformId", 76}, {"major", 6}}, false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    auto p = fixture({{"identity", {{"processorCount", 8}}}, {"system", {{"version", c.version}}}});
    LocalIdentity id = SystemInfoStartup(*p);
    EXPECT_EQ(id.ProcessorCount, 8);
    EXPECT_EQ(id.IsNTPlatform, c.nt) << c.version.dump();
    EXPECT_EQ(WindowsVersionKeyName(id), c.nt ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                                              : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  }
}

TEST(LocalIdentity, RegisteredCompanyByValueType) {
  struct Case {
    json value;
    const char* company;
  };
  const Case cases[] = {
      {"Acme", "Acme"},
      {json::parse(R"({"type": "sz", "hex": "41 63 6D 65 00 00"})"), "Acme"},
      {json::parse(R"({"type": "expand_sz", "data": "%ORG%"})"), "%ORG%"},
      {json::parse(R"({"type": "binary", "data": "Acme"})"), "Acm"},
      {json::parse(R"({"type": "binary", "hex": "41 63 6D 65 00 00"})"), "Acme"},
      {json::parse(R"({"type": "binary", "hex": ""})"), ""},
      {json::parse(R"({"type": "sz", "data": ""})"), ""},
      {7, ""},
      {json::parse(R"({"type": "multi_sz", "data": ["Acme"]})"), ""},
      {json::parse(R"({"type": "sz", "data": "Acme", "fail": "access denied"})"), ""},
  };
  for (const auto& c : cases) {
    auto p = fixture({{"registry",
                       {{"HKLM",
                         {{"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                           {{"values", {{"RegisteredOrganization", c.value}}}}}}}}}});
    EXPECT_EQ(ReadRegisteredCompany(*p, LocalIdentity{1, true}), c.company) << c.value.dump();
    // The 9x key is another key, which is missing here.
    EXPECT_EQ(ReadRegisteredCompany(*p, LocalIdentity{1, false}), "");
  }
}

TEST(LocalIdentityLive, MatchesThisComputer) {
  auto p = plat::makeLivePlatform();
  EXPECT_EQ(ReadLocalComputerName(*p), testsupport::thisComputerName());
  if (passwd* pw = getpwuid(geteuid())) {
    EXPECT_EQ(ReadLocalUserName(*p), pw->pw_name);
  }
  EXPECT_EQ(SystemInfoStartup(*p).ProcessorCount, sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_FALSE(SystemInfoStartup(*p).IsNTPlatform);
  PlatformComputerInfo info(*p);
  EXPECT_EQ(info.processorCount(), sysconf(_SC_NPROCESSORS_ONLN));
  const std::string ip = ReadIPAddress(*p, "");
  if (!ip.empty()) {
    int a, b, c, d;
    char tail;
    EXPECT_EQ(std::sscanf(ip.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail), 4) << ip;
  }
}
