// The golden computer's device, display and network facts stand on every
// registry road, so its sections do not depend on the Windows kind it plays.
#include <gtest/gtest.h>

#include "collect/ksi_devices.h"
#include "collect/ksi_display.h"
#include "collect/ksi_network.h"
#include "support/test_support.h"

using namespace testsupport;

TEST(GoldenDeviceRoads, EveryKindGivesTheGoldenSections) {
  const std::string folder = fixturePath("golden");
  const auto computer = loadMergedFixture(folder);
  for (int kind : {0, 3, 5, 6, 7, 8, 9}) {
    auto platform = plat::makeFixturePlatform(computer);
    KestrelState state = KestrelStateForKind(static_cast<uint8_t>(kind));
    RecordingErrors errors;
    CollectorContext ctx{*platform, errors, state};
    TDevices devices(ctx);
    TDisplay display(ctx);
    TNetwork network(ctx);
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
    EXPECT_TRUE(errors.boxes.empty()) << "kind " << kind;
  }
}
