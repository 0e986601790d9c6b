#pragma once
// The scan road shared by both windows: refresh the collectors in a fixed
// order, move the progress bar and build the complete scan text.
#include <functional>
#include <memory>
#include <string>

#include "collect/computer_info.h"
#include "collect/ksystem_info.h"
#include "collect/scan_text.h"
#include "platform/text_log.h"

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Shows the position at once (the thread stays busy until the scan ends).
  virtual void setPosition(int position) = 0;
};

struct ScanDriverOptions {
  std::string timePattern;   // "yyyymmdd hh:mm:ss" or "dd/mm/yyyy hh:mm:ss"
  TextLog* log = nullptr;    // the scanner logs one line per section
  std::string computerName;  // named in the log lines
};

class ScanDriver {
 public:
  using ContainerFactory = std::function<std::unique_ptr<CollectorSet>()>;

  ScanDriver(CollectorContext& ctx, ComputerInfo& qvcomputer, ProgressSink& pbScan, ScanDriverOptions options);
  // Tests hand in their own containers.
  void setContainerFactory(ContainerFactory f) { makeContainer_ = std::move(f); }
  ScanDriverOptions& options() { return options_; }

  void CollectScanText(ScanText& list, bool stopAfterRefresh = false);
  void AddCPUSection(ScanText& list);
  static bool HasScanText(const std::string& name, const ScanText& list);

 private:
  CollectorContext& ctx_;
  ComputerInfo& qvcomputer_;
  ProgressSink& pbScan_;
  ScanDriverOptions options_;
  ContainerFactory makeContainer_;
};
