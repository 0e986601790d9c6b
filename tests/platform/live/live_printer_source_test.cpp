#include "platform/printer_source.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "platform/fixture/fixture_printer_source.h"
#include "platform/live/device_address.h"
#include "platform/live/live_printer_source.h"
#include "platform/registry.h"
#include "support/case_names.h"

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
      // A password may hold "@" and "://": up to the last "@" all is left out.
      {"ipp://u:p@outer/?via=socket://v:q@inner:9100", "ipp://inner:9100"},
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
      // Credentials in the query lose their values, whatever the key's case;
      // a value may hold "&key=", so what follows it goes too.
      {"ipp://h32/q?user=ursula32&password=Pw32secret", "ipp://h32/q?user="},
      {"ipp://h/q?copies=2&Token=t0k&PWD=a&b?c&KEY=k", "ipp://h/q?copies=2&Token="},
      {"ipp://h/q?copies=2;PASS=p#Passwd=x", "ipp://h/q?copies=2;PASS="},
      {"ipp://h/q?copies=2#Secret=s", "ipp://h/q?copies=2#Secret="},
      {"ipp://gw/q?via=lpd://u1@h2/queue&token=P@5q", "ipp://gw/q?via=lpd://h2/queue&token="},
      // The "@" that ends user information may be in a credential value.
      {"lpd://u&token=x@h/q", "lpd://"},
      {"ipp://u:p?token=a@b", "ipp://"},
      // An address inside another's user information goes with it.
      {"ipp://a@b://u:p@h/q", "ipp://h/q"},
      {"lpd://a@b/q?via=ipp://u:p@h/q", "lpd://b/q?via=ipp://h/q"},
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

// Addresses whose secrets an earlier reader let through.
struct SecretCase {
  const char* what;
  const char* uri;
  const char* expected;
};

void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.what; }

class AddressSecrets : public ::testing::TestWithParam<SecretCase> {};

TEST_P(AddressSecrets, AreLeftOutWhateverThePasswordHolds) {
  EXPECT_EQ(plat::stripUriCredentials(GetParam().uri), GetParam().expected) << GetParam().uri;
}

// After decoding, what follows "?" or "/" in a password reads as an
// address of its own ("SecretPw:x@printer.example"), or as a query value.
INSTANTIATE_TEST_SUITE_P(
    Passwords, AddressSecrets,
    ::testing::Values(
        SecretCase{"encoded question mark and colon", "ipp://alice:1234%3FSecretPw%3Ax@printer.example/ipp/print",
                   "ipp://printer.example/ipp/print"},
        SecretCase{"slash and colon", "ipp://alice:Pass/SecretPw:x@printer.example/q", "ipp://printer.example/q"},
        SecretCase{"read as a query value", "https://u:?as=cbMehh@h", "https://h"},
        SecretCase{"hash, then a host that is not host and port", "ipp://u:p#x@bad:port/q", "ipp:///q"},
        SecretCase{"query value holding an encoded key", "ipp://h/q?password=Se%26cr%3DetPw&copies=2",
                   "ipp://h/q?password="}),
    testsupport::nameFrom(&SecretCase::what));

// Stripping what was stripped changes nothing, whatever the text: random
// texts of the pieces that make addresses, from fixed seeds.
TEST(StripUriCredentials, StrippingTwiceGivesWhatStrippingOnceGives) {
  static const char* const pieces[] = {"a", "b", "1", ":", "/", "//", "?", "#", "@", "&", "=", ";", ",", " ", "[",
                                       "]", "%", "%2", "F", "5", "%40", "%3A", "%25", "\x01", "\xC3", "\xA9",
                                       "key=", "?pass=", "user", "smb:", "ipp://"};
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 100000; ++i) {
      std::string text;
      for (size_t n = 1 + rng() % 16; n > 0; --n) text += pieces[rng() % std::size(pieces)];
      const std::string once = plat::stripUriCredentials(text);
      const std::string twice = plat::stripUriCredentials(once);
      if (twice != once) {
        ADD_FAILURE() << "\"" << text << "\" gives \"" << once << "\", then \"" << twice << "\"";
        return;
      }
    }
  }
}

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
