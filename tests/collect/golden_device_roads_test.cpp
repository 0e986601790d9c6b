// The golden computer's device, display and network facts stand on every
// registry road, so its sections do not depend on the Windows kind it plays.
#include <gtest/gtest.h>

#include "collect/ksi_devices.h"
#include "collect/ksi_display.h"
#include "collect/ksi_network.h"
#include "support/test_computer.h"

using namespace testsupport;

TEST(GoldenDeviceRoads, EveryKindGivesTheGoldenSections) {
  const std::string folder = fixturePath("golden");
  const auto computer = loadMergedFixture(folder);
  for (int kind : {0, 3, 5, 6, 7, 8, 9}) {
    TestComputer pc(computer, static_cast<uint8_t>(kind));
    TDevices devices(pc.ctx);
    TDisplay display(pc.ctx);
    TNetwork network(pc.ctx);
    devices.GetInfo();
    display.GetInfo();
    network.GetInfo();
    ScanText text;
    devices.WriteSection(text);
    EXPECT_EQ(text, readLines(folder + "/DEVICES.txt")) << "kind " << kind;
    text.clear();
    display.WriteSection(text);
    EXPECT_EQ(text, readLines(folder + "/DISPLAY.txt")) << "kind " << kind;
    text.clear();
    network.WriteSection(text);
    EXPECT_EQ(text, readLines(folder + "/NETW.txt")) << "kind " << kind;
    EXPECT_TRUE(pc.errors.boxes.empty()) << "kind " << kind;
  }
}
