/*
 * Finds the computer's name from the configured hostname file, falling back to gethostname, and
 * can mount the configured name into a registry tree. configuredHostNameOf is the only reader of
 * the file; the other functions combine it with runningHostName.
 */
#include "platform/live/live_computer_name.h"

#include <unistd.h>

#include "platform/common/text.h"

namespace plat {

std::string configuredHostName(std::string_view text) {
  // An editor may have put a UTF-8 byte-order mark first; it is no part of
  // the name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Each line is trimmed before the "#" test, so an indented comment is skipped too. For "\n  #
  // x\n  pc1 \n" the result is "pc1".
  for (std::string_view raw : eachLine(text)) {
    const std::string_view line = trimView(raw);
    if (!line.empty() && line.front() != '#') return std::string(line);
  }
  return {};
}

namespace {

std::string configuredHostNameOf(const std::string& hostnameFile) {
  std::string text;
  // An unreadable file counts the same as one that configures no name.
  if (!readTextFile(hostnameFile, text)) return {};
  return configuredHostName(text);
}

}  // namespace

std::string runningHostName() {
  char buf[256] = {};
  // The zeroed buffer and the limit one byte short keep the result NUL-terminated.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::optional<std::string> liveComputerName(const std::string& hostnameFile) {
  std::string name = configuredHostNameOf(hostnameFile);
  // The configured name wins even when the running host name differs from it.
  if (!name.empty()) return name;
  name = runningHostName();
  if (name.empty()) return std::nullopt;
  return name;
}

bool isOwnHostName(std::string_view name, const std::string& hostnameFile) {
  // Without this test an empty name would match an unreadable or empty configured name, which is
  // also "".
  if (name.empty()) return false;
  return sameText(name, runningHostName()) || sameText(name, configuredHostNameOf(hostnameFile));
}

void mountComputerNameFrom(RegKey& root, const std::string& hostnameFile) {
  const std::string name = configuredHostNameOf(hostnameFile);
  // When no name is configured, nothing is created, not even the key path.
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
