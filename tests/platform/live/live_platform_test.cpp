// The live platform as a whole: its registry and management service.
#include "platform/live/live_platform.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/live/live_wmi.h"
#include "platform/registry.h"
#include "platform/wmi.h"

namespace {

TEST(Registry, LiveLocalMachineIsReadOnlyAndRebuiltAfterRefresh) {
  auto pc = plat::makeLivePlatform();
  plat::Registry reg(*pc);
  EXPECT_FALSE(reg.openKey("SOFTWARE", true));
  EXPECT_FALSE(reg.openKey("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", false));
  plat::RegKey* before = &pc->hive(plat::Hive::LocalMachine).root();
  before->ensureChild("Scratch");
  pc->refresh();
  EXPECT_EQ(pc->hive(plat::Hive::LocalMachine).find("Scratch"), nullptr);
}

TEST(ProviderWmi, ClassWithoutProviderAnswersNoRows) {
  plat::ProviderWmi wmi;
  wmi.add("Win32_Test", [] { return std::vector<plat::WmiRow>{{{"P", plat::WmiValue::of("v")}}}; });
  EXPECT_EQ(wmi.query("WIN32_TEST").size(), 1u);
  EXPECT_TRUE(wmi.query("Win32_Other").empty());
  EXPECT_NO_THROW(plat::makeLiveWmi()->query("Win32_NoSuchClass"));
}

}  // namespace
