/*
 * Adapts the platform to ComputerInfo. The processor count is read once at construction, while the
 * CPU identity and computer name are fetched from the platform on each call.
 */
#include "collect/computer_info.h"

#include "collect/local_identity.h"
#include "collect/processor_identification.h"
#include "platform/identity_source.h"
#include "platform/platform.h"

PlatformComputerInfo::PlatformComputerInfo(plat::Platform& platform)
    : platform_(platform), processorCount_(SystemInfoStartup(platform).ProcessorCount) {}

CpuSectionValues PlatformComputerInfo::cpu() {
  TCPURecord record;
  // Each call fills a new record and copies its fields; text fields pass through fieldText.
  ReadProcessorInfo(platform_.processor(), record);
  CpuSectionValues v;
  v.Manufacturer = fieldText(record.Manufacturer);
  v.VendorIDString = fieldText(record.VendorIDString);
  v.NormFreq = record.FrequencyInfo.NormFreq;
  v.Family = record.Family;
  v.Model = record.Model;
  v.Stepping = record.Stepping;
  v.Name = fieldText(record.Name);
  return v;
}

int64_t PlatformComputerInfo::processorCount() { return processorCount_; }

std::string PlatformComputerInfo::localComputerName() { return ReadLocalComputerName(platform_); }
