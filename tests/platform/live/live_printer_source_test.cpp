#include "platform/printer_source.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/fixture/fixture_printer_source.h"
#include "platform/live/live_printer_source.h"
#include "platform/registry.h"

using plat::RegKey;

TEST(StripUriCredentials, RemovesUserAndPasswordOnly) {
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
