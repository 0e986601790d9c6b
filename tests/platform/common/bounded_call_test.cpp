/*
 * Checks that plat::runBounded gives an empty optional once a call outlives its limit, without
 * waiting for it, and passes on the value of a call that ends in time.
 */
#include "platform/common/bounded_call.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

TEST(RunBounded, ACallThatNeverReturnsDoesNotHoldTheCaller) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> gate = release->get_future().share();
  auto r = plat::runBounded<int>(
      [gate]() -> std::optional<int> {
        gate.wait();
        return 1;
      },
      std::chrono::milliseconds(20));
  EXPECT_EQ(r, std::nullopt);
  // Opening the gate lets the abandoned call return, so its thread does not wait for ever.
  release->set_value();
  EXPECT_EQ(plat::runBounded<int>([]() -> std::optional<int> { return 7; }, std::chrono::hours(1)), 7);
}

}  // namespace
