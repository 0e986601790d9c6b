#include "platform/live/live_computer_name.h"

#include <unistd.h>

#include "platform/common/text.h"

namespace plat {

std::string configuredHostName(std::string_view text) {
  for (std::string_view raw : eachLine(text)) {
    const std::string_view line = trimView(raw);
    if (!line.empty() && line.front() != '#') return std::string(line);
  }
  return {};
}

namespace {

std::string configuredHostNameOf(const std::string& hostnameFile) {
  std::string text;
  if (!readTextFile(hostnameFile, text)) return {};
  return configuredHostName(text);
}

}  // namespace

std::optional<std::string> liveComputerName(const std::string& hostnameFile) {
  std::string name = configuredHostNameOf(hostnameFile);
  if (!name.empty()) return name;
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  return std::string(buf);
}

void mountComputerNameFrom(RegKey& root, const std::string& hostnameFile) {
  const std::string name = configuredHostNameOf(hostnameFile);
  if (name.empty()) return;
  RegKey& key = root.ensureChild("SYSTEM")
                    .ensureChild("CurrentControlSet")
                    .ensureChild("Control")
                    .ensureChild("ComputerName")
                    .ensureChild("ComputerName");
  RegValue v;
  v.name = "ComputerName";
  v.type = RegType::Sz;
  v.data = name;
  key.setValue(std::move(v));
}

}  // namespace plat
