#include "collect/computer_info.h"

#include "collect/local_identity.h"
#include "platform/identity_source.h"
#include "platform/platform.h"

PlatformComputerInfo::PlatformComputerInfo(plat::Platform& platform)
    : platform_(platform), processorCount_(SystemInfoStartup(platform).ProcessorCount) {}

CpuSectionValues PlatformComputerInfo::cpu() { return {}; }

int64_t PlatformComputerInfo::processorCount() { return processorCount_; }

std::string PlatformComputerInfo::localComputerName() { return ReadLocalComputerName(platform_); }
