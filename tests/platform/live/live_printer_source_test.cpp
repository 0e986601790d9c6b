#include "platform/printer_source.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/fixture/fixture_printer_source.h"
#include "platform/live/device_address.h"
#include "platform/live/live_printer_source.h"
#include "platform/registry.h"

using plat::RegKey;

TEST(StripUriCredentials, RemovesCredentialsAndWhatCannotBeRead) {
  struct Case {
    const char* uri;
    const char* expected;
  };
  const Case cases[] = {
      {"ipp://user:secret@printhost/ipp/print", "ipp://printhost/ipp/print"},
      {"smb://WORKGROUP;user:pa:ss@server/queue", "smb://server/queue"},
      {"lpd://user@printhost/queue", "lpd://printhost/queue"},
      {"ipp://user:p@ss@printhost:631/q", "ipp://printhost:631/q"},  // unencoded "@" in the password
      {"ipps://user:secret@printhost", "ipps://printhost"},
      {"ipp://printhost/ipp/print", "ipp://printhost/ipp/print"},
      {"socket://10.0.0.5:9100", "socket://10.0.0.5:9100"},
      {"usb://Vendor/Model?serial=1@2", "usb://Vendor/Model?serial=1@2"},  // "@" past the host part
      {"file:///dev/null", "file:///dev/null"},
      {"hp:/usb/Model?serial=1", "hp:/usb/Model?serial=1"},
      {"", ""},
      // Addresses wrapped in another keep no credentials either.
      {"beh:/1/3/5/ipp://carol:secret@host/ipp/print", "beh:/1/3/5/ipp://host/ipp/print"},
      {"beh:/0/5/30/smb://WORKGROUP;bob:pw@server/queue", "beh:/0/5/30/smb://server/queue"},
      {"beh:/1/3/5/beh:/0/1/1/lpd://dave@printhost/q", "beh:/1/3/5/beh:/0/1/1/lpd://printhost/q"},
      {"ipp://u:p@outer/?via=socket://v:q@inner:9100", "ipp://outer/?via=socket://inner:9100"},
      // Encoded addresses are read decoded, however often they were encoded.
      {"beh:/1/3/5/ipp%3A%2F%2Fgrace7%3APw7secret%40h7.example%2Fq", "beh:/1/3/5/ipp://h7.example/q"},
      {"dnssd://Y._ipp._tcp.local/?uri=ipp%3A%2F%2Ftom21%3APw21secret%40h21.example%2Fq",
       "dnssd://Y._ipp._tcp.local/?uri=ipp://h21.example/q"},
      {"dnssd://Y._ipp._tcp.local/?uri=ipp%3A//walt34:Pw34secret@h34.example/q",
       "dnssd://Y._ipp._tcp.local/?uri=ipp://h34.example/q"},
      {"beh:/1/3/5/ipp%253A%252F%252Fu%253Ap%2540h%252Fq", "beh:/1/3/5/ipp://h/q"},
      {"dnssd://Office%20Laser._ipp._tcp.local/", "dnssd://Office Laser._ipp._tcp.local/"},
      // A password may hold "?", "#" and "/", which seem to end the authority.
      {"beh:/1/3/5/ipp://ivan9:Pw9?secret@h9.example/q", "beh:/1/3/5/ipp://h9.example/q"},
      {"ipp://ivan:12?secret@h/q", "ipp://h/q"},
      {"ipp://ivan:Pw#secret@h/q", "ipp://h/q"},
      {"ipp://ivan:12/secret@h/q", "ipp://h/q"},
      // Schemes written without "//".
      {"beh:/1/3/5/smb:rita18:Pw18secret@h18/share", "beh:/1/3/5/smb:h18/share"},
      {"beh:/1/3/5/lpd:tina31@h31", "beh:/1/3/5/lpd:h31"},
      {"smb:/rita:pw@h/share", "smb:/h/share"},
      // Credentials in the query lose their values, whatever the key's case.
      {"ipp://h32/q?user=ursula32&password=Pw32secret", "ipp://h32/q?user=&password="},
      {"ipp://h/q?Token=t0k&copies=2&PWD=a&b?c&KEY=k&Secret=s;Pass=p#Passwd=x&UserName=n",
       "ipp://h/q?Token=&copies=2&PWD=&KEY=&Secret=;Pass=#Passwd=&UserName="},
      {"ipp://gw/q?via=lpd://u1@h2/queue&token=P@5q", "ipp://gw/q?via=lpd://h2/queue&token="},
      // An address inside another's authority belongs to it.
      {"ipp://a@b://u:p@h/q", "ipp://b://h/q"},
      // What cannot be read as host and port is left out; control bytes and
      // bytes that are not UTF-8 are written encoded.
      {"ipp://host:abc/q", "ipp:///q"},
      {"ipp://u:p@host:abc/q", "ipp:///q"},
      {"ipp://[fe80::1%25eth0]:631/q", "ipp://[fe80::1%eth0]:631/q"},
      {"ipp://h/q%0A%00x%FF\xC3\xA9", "ipp://h/q%0A%00x%FF\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::stripUriCredentials(c.uri), c.expected) << c.uri;
}

namespace {

RegKey* printersKey(plat::MemoryHive& hive) { return hive.find("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers"); }

}  // namespace

TEST(MountPrinters, NoPrintSystemLeavesNoPrintersKey) {
  for (const char* section : {R"({})", R"({"running": false, "queues": [{"name": "a", "uri": "x"}]})"}) {
    plat::MemoryHive root;
    auto source = plat::makeFixturePrinterSource(nlohmann::ordered_json::parse(section));
    plat::mountPrinters(root.root(), *source);
    EXPECT_EQ(printersKey(root), nullptr) << section;
  }
}

TEST(MountPrinters, QueuesBecomeNamedKeysWithCleanPorts) {
  plat::MemoryHive root;
  auto source = plat::makeFixturePrinterSource(nlohmann::ordered_json::parse(R"({"running": true, "queues": [
    {"name": "office", "uri": "ipp://alice:hunter2@printhost/ipp/print"},
    {"name": "Archive", "uri": "file:///dev/null"},
    {"name": "office", "uri": "socket://10.0.0.9"},
    {"name": "", "uri": "socket://10.0.0.8"}]})"));
  plat::mountPrinters(root.root(), *source);
  RegKey* printers = printersKey(root);
  ASSERT_NE(printers, nullptr);
  ASSERT_EQ(printers->subkeys.size(), 2u);  // a repeated or empty name gives no second key
  EXPECT_EQ(printers->subkeys[0]->name, "Archive");
  EXPECT_EQ(printers->subkeys[1]->name, "office");
  const RegKey& office = *printers->subkeys[1];
  ASSERT_NE(office.value("Name"), nullptr);
  EXPECT_EQ(office.value("Name")->data, "office");
  ASSERT_NE(office.value("Port"), nullptr);
  EXPECT_EQ(office.value("Port")->type, plat::RegType::Sz);
  EXPECT_EQ(office.value("Port")->data, "ipp://printhost/ipp/print");
}

TEST(MountPrinters, RunningServerWithoutQueuesGivesAnEmptyKey) {
  plat::MemoryHive root;
  auto source = plat::makeFixturePrinterSource(nlohmann::ordered_json::parse(R"({"running": true})"));
  plat::mountPrinters(root.root(), *source);
  RegKey* printers = printersKey(root);
  ASSERT_NE(printers, nullptr);
  EXPECT_TRUE(printers->subkeys.empty());
}
