#pragma once
// The installed packages of dpkg's status database, mounted as the
// registry's uninstall entries.
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct RegKey;

struct DpkgPackage {
  std::string name, arch, version, status, synopsis, maintainer, source, multiArch;
};

// Reads the stanzas of a status database; a stanza without "Package" is
// skipped. Continuation lines are dropped except from "Description",
// which keeps only its first line (the synopsis).
std::vector<DpkgPackage> parseDpkgStatus(std::string_view text);

// True for the states in which a package's files are on the computer.
bool isInstalledState(std::string_view status);

// Mounts every installed package of <adminDir>/status under
// SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall, one key per package
// and architecture. No status file: no key. A status file that cannot be
// read: one entry whose "DisplayName" fails with the reason, so the reader
// reports it.
void mountSoftware(RegKey& root, const std::string& adminDir, const std::string& instDir);
void mountLiveSoftware(RegKey& root);

}  // namespace plat
