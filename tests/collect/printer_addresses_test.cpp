// No credential of a print queue's device address reaches the PRINTER
// section, whatever the address's shape: every shape known to carry one,
// and seeded random compositions of them, each with secrets the test
// knows, go through the live reader's mount and the printer collector.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "collect/ksi_printers.h"
#include "platform/common/text.h"
#include "platform/live/device_address.h"
#include "platform/live/live_printer_source.h"
#include "platform/printer_source.h"
#include "platform/registry.h"
#include "support/printer_addresses.h"
#include "support/test_computer.h"

using testsupport::AddressCase;

namespace {

class QueueList : public plat::PrinterSource {
 public:
  explicit QueueList(std::vector<plat::PrintQueue> queues) : queues_(std::move(queues)) {}
  bool queues(std::vector<plat::PrintQueue>& out) override {
    out = queues_;
    return true;
  }

 private:
  std::vector<plat::PrintQueue> queues_;
};

// The PRINTER section of a computer whose print server holds `cases`, one
// queue per case, named q0000, q0001, ... (so the section keeps their order).
ScanText printerSection(const std::vector<AddressCase>& cases) {
  std::vector<plat::PrintQueue> queues;
  for (size_t i = 0; i < cases.size(); ++i) queues.push_back({testsupport::queueName(i), cases[i].address});
  auto hive = std::make_unique<plat::MemoryHive>(false);
  QueueList source(queues);
  plat::mountPrinters(hive->root(), source);
  testsupport::TestComputer pc(nlohmann::ordered_json::object());
  pc.platform->replaceHive(plat::Hive::LocalMachine, std::move(hive));
  TPrinters printers(pc.ctx);
  printers.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  ScanText text;
  printers.WriteSection(text);
  return text;
}

// Each port as the section writes it: without a secret, and stable (its
// reader gives it back unchanged).
void expectNoSecretIn(const std::vector<AddressCase>& cases) {
  const ScanText text = printerSection(cases);
  ASSERT_EQ(text.size(), cases.size() + 2);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& line = text[i + 1];
    const std::string head = testsupport::queueName(i) + "=";
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    testsupport::expectNoSecretInLine(cases[i], line);
    const std::string port = line.substr(head.size());
    EXPECT_EQ(plat::stripUriCredentials(port), port) << cases[i].what << "\n  from " << cases[i].address;
  }
}

}  // namespace

TEST(PrinterAddresses, EveryShapeLosesItsSecrets) { expectNoSecretIn(testsupport::addressShapes()); }

TEST(PrinterAddresses, RandomCompositionsLoseTheirSecrets) {
  // Seeded: the same compositions on every run, so a failure comes back.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectNoSecretIn(testsupport::composedAddresses(seed, 200));
  }
}

TEST(PrinterAddresses, PasswordsOfDelimitersLoseTheirSecrets) {
  // Passwords of several delimiters between runs of text: what follows one
  // may read as an address, a query or a key of its own.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectNoSecretIn(testsupport::hostileAddresses(seed, 2000));
  }
}
