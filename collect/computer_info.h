#pragma once
// The computer-information component the windows read: the processor
// values of the CPU section and the local identity. Nothing is cached.
#include <cstdint>
#include <string>

namespace plat {
class Platform;
}

struct CpuSectionValues {
  std::string Manufacturer;
  std::string VendorIDString;
  int64_t NormFreq = 0;
  int64_t Family = 0;
  int64_t Model = 0;
  int64_t Stepping = 0;
  std::string Name;
};

class ComputerInfo {
 public:
  virtual ~ComputerInfo() = default;
  // Identifies the processor anew on every call.
  virtual CpuSectionValues cpu() = 0;
  virtual int64_t processorCount() = 0;
  virtual std::string localComputerName() = 0;
};

// The live component over a platform.
class PlatformComputerInfo : public ComputerInfo {
 public:
  explicit PlatformComputerInfo(plat::Platform& platform);
  CpuSectionValues cpu() override;
  int64_t processorCount() override;
  std::string localComputerName() override;

 private:
  plat::Platform& platform_;
  int64_t processorCount_;  // kept at start-up, as the count never changes
};
