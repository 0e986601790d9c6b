// Host look-ups against a name server that does not answer: this program's
// own getaddrinfo hangs for one name (until the test lets it go) and hands
// every other name to the C library's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/identity_source.h"
#include "platform/live/live_identity_source.h"
#include "platform/live/live_network_source.h"
#include "platform/live/live_printer_source.h"
#include "platform/network_source.h"
#include "platform/printer_source.h"
#include "support/scoped_env.h"

namespace {

const char* const kDeadName = "no-answer.resolver-test.invalid";

struct Hang {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  bool entered = false;
  bool left = false;
};
// One per test, never destroyed: stuck look-ups of an earlier test may
// still wake up later, even while the program ends. Each one stays listed,
// so none counts as a leak.
std::atomic<Hang*> current{new Hang};
std::vector<Hang*>& earlierHangs() {
  static auto* all = new std::vector<Hang*>;
  return *all;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  using Fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node && std::string(node) == kDeadName) {
    Hang& hang = *current.load();
    std::unique_lock<std::mutex> lock(hang.m);
    hang.entered = true;
    // A stuck resolver; it gives up long after any bound in the code.
    hang.cv.wait_for(lock, std::chrono::seconds(10), [&hang] { return hang.released; });
    hang.left = true;
    return EAI_AGAIN;
  }
  return real(node, service, hints, res);
}

namespace {

class SlowResolverTest : public ::testing::Test {
 protected:
  void SetUp() override { earlierHangs().push_back(current.exchange(new Hang)); }
  void TearDown() override {
    Hang& hang = *current.load();
    std::lock_guard<std::mutex> lock(hang.m);
    hang.released = true;
    hang.cv.notify_all();
  }
  // The look-up reached the resolver and was still hanging when the call
  // returned.
  static bool stillHanging() {
    Hang& hang = *current.load();
    std::lock_guard<std::mutex> lock(hang.m);
    return hang.entered && !hang.left;
  }
};

constexpr std::chrono::milliseconds kBound{200};

TEST_F(SlowResolverTest, HostLookupsGiveUpOnANameServerThatDoesNotAnswer) {
  EXPECT_FALSE(plat::makeLiveNetworkSource(kBound)->hostByName(kDeadName));
  EXPECT_TRUE(stillHanging());
  EXPECT_FALSE(plat::makeLiveIdentitySource(kBound)->ipv4Addresses(kDeadName));
  EXPECT_TRUE(stillHanging());
}

TEST_F(SlowResolverTest, PrintServerWhoseNameDoesNotResolveCountsAsNotAnswering) {
  std::vector<plat::PrintQueue> queues;
  bool answered;
  {
    testsupport::ScopedEnv server("CUPS_SERVER", kDeadName);
    answered = plat::makeLivePrinterSource(kBound)->queues(queues);
  }
  EXPECT_FALSE(answered);
  EXPECT_TRUE(queues.empty());
  EXPECT_TRUE(stillHanging());
}

TEST(HostLookup, ResolvesANameTheHostsFileKnows) {
  auto addresses = plat::lookupIPv4("localhost");
  if (!addresses) GTEST_SKIP() << "localhost does not resolve here";
  ASSERT_FALSE(addresses->empty());
  EXPECT_EQ(addresses->front().rfind("127.", 0), 0u) << addresses->front();
}

}  // namespace
