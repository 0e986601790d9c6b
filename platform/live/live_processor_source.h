#pragma once
// This computer's processor instructions and clocks.
#include <memory>
#include <vector>

#include "platform/live/live_roots.h"
#include "platform/processor_source.h"
#include "platform/wmi.h"

namespace plat {

// The live source: the real instructions on x86 (none elsewhere), a
// monotonic clock presented as a 10 MHz counter, and the thread's nice
// value as its priority (raising it needs privileges; refused otherwise).
std::unique_ptr<ProcessorSource> makeLiveProcessorSource();

// Win32_Processor rows of this computer: MaxClockSpeed from cpufreq's
// cpuinfo_max_freq below `roots.sys`; no rows when the kernel gives no such
// figure.
std::vector<WmiRow> liveProcessorWmiRows(const LiveRoots& roots = {});

}  // namespace plat
