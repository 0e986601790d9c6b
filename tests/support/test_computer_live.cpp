// TestComputer::live, apart from the rest: it is in test_support_live, so
// only the test programs that test the live backend link that backend.
#include "platform/live/live_platform.h"
#include "support/test_computer.h"

namespace testsupport {

TestComputer TestComputer::live(const plat::LiveRoots& roots) { return TestComputer(plat::makeLivePlatform(roots)); }

}  // namespace testsupport
