/*
 * Answers identity questions from the running system. The host name comes from liveComputerName
 * with the configured file. The processor count is the number of online CPUs, and the user is the
 * passwd entry of the effective uid. IPv4 addresses come from hostAddresses, using the same
 * hostname file and look-up timeout.
 */
#include "platform/live/live_identity_source.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/live/live_computer_name.h"
#include "platform/live/live_network_source.h"

namespace plat {

namespace {

class LiveIdentitySource : public IdentitySource {
 public:
  LiveIdentitySource(std::chrono::milliseconds lookupTimeout, std::string hostnameFile)
      : lookupTimeout_(lookupTimeout), hostnameFile_(std::move(hostnameFile)) {}

  std::optional<std::string> hostName() override { return liveComputerName(hostnameFile_); }
  int processorCount() override {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // If sysconf fails or reports zero, one processor is reported.
    return n > 0 ? static_cast<int>(n) : 1;
  }
  std::optional<std::string> userName() override {
    passwd pw{};
    passwd* found = nullptr;
    // The buffer has a fixed size of 16384 bytes; an entry needing more makes getpwuid_r fail,
    // which gives nullopt.
    std::vector<char> buf(16384);
    // No passwd entry for the effective uid also gives nullopt.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    return std::string(found->pw_name);
  }
  std::optional<std::vector<std::string>> ipv4Addresses(const std::string& host) override {
    return hostAddresses(host, hostnameFile_, lookupTimeout_);
  }

 private:
  std::chrono::milliseconds lookupTimeout_;
  std::string hostnameFile_;
};

}  // namespace

std::unique_ptr<IdentitySource> makeLiveIdentitySource(std::chrono::milliseconds lookupTimeout,
                                                       const std::string& hostnameFile) {
  return std::make_unique<LiveIdentitySource>(lookupTimeout, hostnameFile);
}

}  // namespace plat
