/*
 * CollectScanText builds the scan text in two passes over a container that makeContainer_ makes
 * new for each call. The first pass refreshes the collectors in a fixed order and moves the
 * progress bar. The second writes the scan-time line and then each section in another fixed order.
 * The CPU section comes from ComputerInfo through AddCPUSection, not from the container. Tests may
 * swap the factory the constructor sets.
 */
#include "collect/scan_driver.h"

#include "platform/common/datetime.h"
#include "platform/system_source.h"
#include "platform/common/text.h"

ScanDriver::ScanDriver(CollectorContext& ctx, ComputerInfo& qvcomputer, ProgressSink& pbScan,
                       ScanDriverOptions options)
    : ctx_(ctx), qvcomputer_(qvcomputer), pbScan_(pbScan), options_(std::move(options)) {
  makeContainer_ = [this] { return std::make_unique<TKSystemInfo>(ctx_); };
}

void ScanDriver::CollectScanText(ScanText& list, bool stopAfterRefresh) {
  pbScan_.setPosition(0);
  // Refreshed before the container is made, so its collectors start from current platform data.
  ctx_.platform.refresh();
  std::unique_ptr<CollectorSet> container = makeContainer_();

  // The bar position reached after each refresh. The order here differs from the write order
  // below; for example, Software is refreshed last but written before display.
  static const std::pair<ScanStep, int> refreshes[] = {
      {ScanStep::Memory, 3},   {ScanStep::OS, 6},        {ScanStep::Disk, 8},
      {ScanStep::Network, 12}, {ScanStep::Display, 15},  {ScanStep::Devices, 18},
      {ScanStep::Printers, 20}, {ScanStep::Software, 23},
  };
  for (const auto& [step, position] : refreshes) {
    container->refresh(step);
    pbScan_.setPosition(position);
  }
  // The list is left untouched, the bar stays at 23, and Machine is never refreshed.
  if (stopAfterRefresh) return;

  container->refresh(ScanStep::Machine);
  pbScan_.setPosition(28);

  list.push_back(plat::formatDateTime(options_.timePattern, ctx_.platform.system().now()));

  struct Write {
    const char* what;
    int position;
    bool cpu;
    ScanStep step;
  };
  static const Write writes[] = {
      {"machine", 30, false, ScanStep::Machine}, {"CPU", 33, true, ScanStep::Machine},
      {"memory", 35, false, ScanStep::Memory},   {"OS", 38, false, ScanStep::OS},
      {"disk", 41, false, ScanStep::Disk},       {"network", 45, false, ScanStep::Network},
      {"software", 55, false, ScanStep::Software}, {"display", 58, false, ScanStep::Display},
      {"devices", 64, false, ScanStep::Devices}, {"printer", 70, false, ScanStep::Printers},
  };
  for (const auto& w : writes) {
    // The CPU entry never reaches the container, so its step is unused.
    if (w.cpu) AddCPUSection(list);
    else container->write(w.step, list);
    // One log line per section, only when a log was given.
    if (options_.log)
      options_.log->addLine(std::string("Extracting ") + w.what + " details of " + options_.computerName + "...");
    pbScan_.setPosition(w.position);
  }
}

void ScanDriver::AddCPUSection(ScanText& list) {
  // One identification for the whole section: every line reads the same
  // record, so the clock figure cannot differ from line to line.
  CpuSectionValues cpu = qvcomputer_.cpu();
  // Values are positional: a reader finds each by its place, so the doubled Manufacturer, the zero
  // and the empty value must stay in this order.
  scantext::appendTag(list, "CPU");
  scantext::appendValue(list, cpu.Manufacturer);
  scantext::appendValue(list, cpu.VendorIDString);
  scantext::appendValue(list, cpu.Manufacturer);
  scantext::appendInt(list, cpu.NormFreq);
  scantext::appendInt(list, cpu.Family);
  scantext::appendInt(list, cpu.Model);
  scantext::appendInt(list, cpu.Stepping);
  scantext::appendInt(list, 0);
  scantext::appendValue(list, "");
  scantext::appendValue(list, plat::trimAnsi(cpu.Name));
  // Taken from ComputerInfo, not from the section record.
  scantext::appendInt(list, qvcomputer_.processorCount());
  scantext::appendEndTag(list, "CPU");
}

// The name is ignored; even a list holding only the scan-time line counts.
bool ScanDriver::HasScanText(const std::string&, const ScanText& list) { return !list.empty(); }
