#include "collect/ksi_printers.h"

#include <gtest/gtest.h>

#include "support/test_computer.h"

using testsupport::TestComputer;

namespace {

const char* const kFixedText =
    "Access printer information failed, possible cause: invalid or corrupt driver. "
    "Re-installed printer drivers and try again.";

nlohmann::ordered_json computerWithPrinters(const char* printerKeys) {
  return nlohmann::ordered_json::parse(std::string(R"({"registry": {"HKLM": )") + printerKeys + "}}");
}

ScanText section(const TPrinters& p) {
  ScanText text;
  p.WriteSection(text);
  return text;
}

}  // namespace

TEST(TPrinters, NoPrintersKeyGivesAnEmptySection) {
  TestComputer pc(nlohmann::ordered_json::parse(R"({"registry": {"HKLM": {"System\\CurrentControlSet\\Control": {}}}})"));
  TPrinters p(pc.ctx);
  p.GetInfo();
  EXPECT_EQ(section(p), (ScanText{"<PRINTER>", "</PRINTER>"}));
  EXPECT_TRUE(pc.errors.boxes.empty());
  EXPECT_EQ(p.DefaultIndex, 0);
}

TEST(TPrinters, ListsEveryPrinterKeyInRegistryOrder) {
  // Keys nobody may write: the reader asks for read access only.
  TestComputer pc(computerWithPrinters(R"({
    "System\\CurrentControlSet\\Control\\Print\\Printers": {"writable": false},
    "System\\CurrentControlSet\\Control\\Print\\Printers\\Zeta": {"values": {"Name": "Zeta", "Port": "LPT1:"}, "writable": false},
    "System\\CurrentControlSet\\Control\\Print\\Printers\\Locked": {"values": {"Name": "Locked", "Port": "X"}, "openable": false},
    "System\\CurrentControlSet\\Control\\Print\\Printers\\NoPort": {"values": {"Name": "No Port"}},
    "System\\CurrentControlSet\\Control\\Print\\Printers\\Eq": {"values": {"Name": "Copier=2F", "Port": {"type": "expand_sz", "data": "%PORT%=9100"}}},
    "System\\CurrentControlSet\\Control\\Print\\Printers\\Dup": {"values": {"Name": "Zeta", "Port": "LPT1:"}}
  })"));
  TPrinters p(pc.ctx);
  p.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  EXPECT_EQ(section(p), (ScanText{"<PRINTER>", "Zeta=LPT1:", "No Port=", "Copier=2F=%PORT%=9100", "Zeta=LPT1:",
                                  "</PRINTER>"}));
  EXPECT_EQ(p.DefaultIndex, 0);
}

TEST(TPrinters, UnreadableValueShowsTheFixedTextAndKeepsEarlierPrinters) {
  struct Case {
    const char* what;
    const char* badValue;
  };
  const Case cases[] = {
      {"port not text", R"("Port": 9100)"},
      {"name not text", R"("Name": {"type": "binary", "hex": "41 42"})"},
      {"query fails", R"("Port": {"type": "sz", "data": "x", "fail": "Failed to get data for 'Port'"})"},
  };
  for (const auto& c : cases) {
    TestComputer pc(computerWithPrinters((std::string(R"({
      "System\\CurrentControlSet\\Control\\Print\\Printers\\First": {"values": {"Name": "First", "Port": "USB001"}},
      "System\\CurrentControlSet\\Control\\Print\\Printers\\Second": {"values": {"Name": "Second", "Port": "P", )") +
                                             c.badValue + R"(}},
      "System\\CurrentControlSet\\Control\\Print\\Printers\\Third": {"values": {"Name": "Third", "Port": "COM1:"}}
    })").c_str()));
    TPrinters p(pc.ctx);
    p.GetInfo();
    ASSERT_EQ(pc.errors.boxes.size(), 1u) << c.what;
    EXPECT_EQ(pc.errors.boxes[0].caption, "TPrinters.GetInfo");
    EXPECT_EQ(pc.errors.boxes[0].text, kFixedText);
    EXPECT_EQ(p.Names, std::vector<std::string>{"First"}) << c.what;
    EXPECT_EQ(p.Ports, std::vector<std::string>{"USB001"}) << c.what;
    EXPECT_EQ(section(p), (ScanText{"<PRINTER>", "First=USB001", "</PRINTER>"}));
  }
}

TEST(TPrinters, ValuesWithLineBreaksStayOnOneLine) {
  TestComputer pc(computerWithPrinters(R"({
    "System\\CurrentControlSet\\Control\\Print\\Printers\\P": {"values": {"Name": "Two\r\nLines", "Port": "a\nb"}}
  })"));
  TPrinters p(pc.ctx);
  p.GetInfo();
  EXPECT_EQ(section(p), (ScanText{"<PRINTER>", "Two  Lines=a b", "</PRINTER>"}));
}
