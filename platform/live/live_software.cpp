/*
 * Reads dpkg's status database and turns each installed package into a registry uninstall entry.
 * mountSoftware reads <adminDir>/status, parseDpkgStatus splits it into DpkgPackage records,
 * isInstalledState keeps those whose files are present, and one key per package and architecture
 * is appended under kUninstallPath. Install dates come from the modification time of each
 * package's file list in <adminDir>/info.
 */
#include "platform/live/live_software.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "platform/common/text.h"
#include "platform/live/live_roots.h"
#include "platform/registry.h"

namespace plat {

namespace {

constexpr std::string_view kUninstallPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// "yyyymmdd" of a file's modification time, "" when it has none.
std::string fileDate(const std::string& path) {
  // stat follows links, so a list reached through a link is dated by its target.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {};
  struct tm tm{};
  if (!localtime_r(&st.st_mtime, &tm)) return {};
  char out[16];
  if (std::strftime(out, sizeof out, "%Y%m%d", &tm) == 0) return {};
  return out;
}

RegKey& ensurePath(RegKey& root, std::string_view path) {
  RegKey* k = &root;
  for (const auto& part : splitRegPath(path)) k = &k->ensureChild(part);
  return *k;
}

// Empty fields give no value at all rather than an empty text, so a package without a maintainer
// simply has no "Publisher".
void setText(RegKey& key, const char* name, std::string_view value) {
  if (!value.empty()) key.values.push_back({name, RegType::Sz, std::string(value), 0, {}});
}

}  // namespace

std::vector<DpkgPackage> parseDpkgStatus(std::string_view text) {
  std::vector<DpkgPackage> out;
  out.reserve(text.size() / 800);
  DpkgPackage cur;
  bool any = false;
  // `any` keeps runs of blank lines from pushing empty records; a stanza with fields but no
  // "Package" is dropped here too.
  auto flush = [&] {
    if (any && !cur.name.empty()) out.push_back(std::move(cur));
    cur = {};
    any = false;
  };
  for (std::string_view line : eachLine(text)) {
    if (trimView(line).empty()) {
      flush();
      continue;
    }
    // Skipping every indented line is what leaves "Description" with only its first line, the
    // synopsis.
    if (line.front() == ' ' || line.front() == '\t') continue;  // continuation
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view field = line.substr(0, colon);
    std::string_view value = trimView(line.substr(colon + 1));
    any = true;
    // A later field of the same name in one stanza overwrites the earlier one.
    if (sameText(field, "Package")) cur.name = value;
    else if (sameText(field, "Architecture")) cur.arch = value;
    else if (sameText(field, "Version")) cur.version = value;
    else if (sameText(field, "Status")) cur.status = value;
    else if (sameText(field, "Description")) cur.synopsis = value;
    else if (sameText(field, "Maintainer")) cur.maintainer = value;
    else if (sameText(field, "Multi-Arch")) cur.multiArch = value;
    else if (sameText(field, "Source")) {
      // "Source: name (version)" names the source package and its version.
      cur.source = trimView(value.substr(0, value.find('(')));
    }
  }
  flush();
  return out;
}

bool isInstalledState(std::string_view status) {
  // The state is the last word of "Status": "install ok installed" gives "installed" and is kept,
  // "deinstall ok config-files" gives "config-files" and is not.
  size_t blank = status.find_last_of(" \t");
  std::string_view state = blank == std::string_view::npos ? status : status.substr(blank + 1);
  return state == "installed" || state == "unpacked" || state == "half-configured" ||
         state == "triggers-awaited" || state == "triggers-pending";
}

void mountSoftware(RegKey& root, const std::string& adminDir, const std::string& instDir) {
  const std::string statusPath = adminDir + "/status";
  std::string text;
  if (!readTextFile(statusPath, text)) {
    // Any other failure is reported through a "dpkg" entry instead of hiding the packages
    // silently.
    if (errno == ENOENT) return;  // not a dpkg system
    std::string reason = std::strerror(errno);
    RegKey& entry = ensurePath(root, kUninstallPath).ensureChild("dpkg");
    entry.values.push_back({"DisplayName", RegType::Sz, {}, 0,
                            "Cannot read the package database " + statusPath + ": " + reason});
    return;
  }

  std::vector<DpkgPackage> all = parseDpkgStatus(text);
  std::vector<const DpkgPackage*> installed;
  installed.reserve(all.size());
  // Keyed by views into `all`, which stays unchanged for the rest of the function, so the views
  // and the pointers in `installed` stay valid.
  std::unordered_map<std::string_view, int> archCount;
  archCount.reserve(all.size());
  for (const auto& p : all)
    if (isInstalledState(p.status)) {
      installed.push_back(&p);
      ++archCount[p.name];
    }

  RegKey& uninstall = ensurePath(root, kUninstallPath);
  uninstall.subkeys.reserve(uninstall.subkeys.size() + installed.size());
  std::unordered_set<std::string> seen;
  seen.reserve(installed.size());
  const std::string infoDir = adminDir + "/info/";
  for (const DpkgPackage* p : installed) {
    std::string qualified = p->arch.empty() ? p->name : p->name + ":" + p->arch;
    // A repeated name:arch stanza, compared case-blind, keeps only its first occurrence.
    if (!seen.insert(lowerCase(qualified)).second) continue;
    // One package installed for two architectures would otherwise give two
    // records of the same name, and the tracker keeps only the first.
    std::string display = archCount[p->name] > 1 ? qualified : p->name;
    if (!p->synopsis.empty()) display += " - " + p->synopsis;

    // dpkg keeps "<pkg>:<arch>.list" for packages co-installable across
    // architectures and "<pkg>.list" for the others; it is rewritten on
    // every install or upgrade, so its date is the package's install date.
    bool archList = p->multiArch == "same" && !p->arch.empty();
    // The expected list name is tried first and the other form second, e.g. for a "same" package
    // "libfoo:amd64.list", then "libfoo.list"; no file found leaves no "InstallDate".
    std::string date = fileDate(infoDir + (archList ? qualified : p->name) + ".list");
    if (date.empty()) date = fileDate(infoDir + (archList ? p->name : qualified) + ".list");

    // Keys are appended directly, without looking for an existing key of the same name.
    auto key = std::make_unique<RegKey>();
    key->name = qualified;
    key->values.reserve(7);
    setText(*key, "DisplayName", display);
    setText(*key, "DisplayVersion", p->version);
    setText(*key, "InstallDate", date);
    setText(*key, "InstallLocation", instDir);
    setText(*key, "InstallSource", p->source.empty() ? p->name : p->source);
    setText(*key, "Publisher", p->maintainer);
    uninstall.subkeys.push_back(std::move(key));
  }
}

// Every live package reports the root folder as its install location.
void mountLiveSoftware(RegKey& root) { mountSoftware(root, LiveRoots{}.dpkgAdmin, "/"); }

}  // namespace plat
