#include "collect/computer_info.h"

#include "platform/identity_source.h"
#include "platform/platform.h"

PlatformComputerInfo::PlatformComputerInfo(plat::Platform& platform)
    : platform_(platform), processorCount_(platform.identity().processorCount()) {}

CpuSectionValues PlatformComputerInfo::cpu() { return {}; }

int64_t PlatformComputerInfo::processorCount() { return processorCount_; }

std::string PlatformComputerInfo::localComputerName() {
  return platform_.identity().hostName().value_or("");
}
