/*
 * Builds a TestComputer from a fixture description or an already made platform. Every constructor
 * ends in the two-argument one, which binds ctx to the members once they are initialized.
 */
#include "support/test_computer.h"

#include "platform/fixture/fixture_platform.h"

namespace testsupport {

TestComputer::TestComputer(std::unique_ptr<plat::Platform> p, const KestrelState& s)
    : platform(std::move(p)), state(s), ctx{*platform, errors, state} {}

// The state is filled in the body because kestrelStartup needs the platform that is now owned by
// the member. The assignment replaces the value that ctx already refers to.
TestComputer::TestComputer(std::unique_ptr<plat::Platform> started)
    : TestComputer(std::move(started), KestrelState{}) {
  state = kestrelStartup(*platform);
}

TestComputer::TestComputer(const nlohmann::ordered_json& description)
    : TestComputer(plat::makeFixturePlatform(description)) {}

TestComputer::TestComputer(const nlohmann::ordered_json& description, uint8_t kind)
    : TestComputer(plat::makeFixturePlatform(description), kestrelStateForKind(kind)) {}

}  // namespace testsupport
