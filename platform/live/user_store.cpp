/*
 * Keeps the per-user registry hive as a JSON file. The hive loads that file into its tree when it
 * is constructed and again on each load(), and commit() writes the whole tree back. A commit first
 * drops names that JSON text cannot hold, then makes the folder private, moves a damaged file
 * aside, and saves the flattened tree. A file that cannot be read as a store leaves the hive empty
 * and sets setAside_, which the next commit consumes.
 */
#include "platform/live/user_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/common/text.h"
#include "platform/common/whole_file.h"
#include "platform/platform.h"
#include "platform/registry_json.h"

namespace plat {

namespace {

const char* kFileName = "hkcu.json";

// Uses HOME when it is set and non-empty, else the password entry of the real user id, else /tmp.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/tmp";
}

// Lowercase byte pairs joined by single spaces: the bytes 01 AB give "01 ab".
std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

const char* typeName(RegType t) {
  switch (t) {
    case RegType::Sz: return "sz";
    case RegType::ExpandSz: return "expand_sz";
    case RegType::Dword: return "dword";
    case RegType::Binary: return "binary";
    case RegType::MultiSz: return "multi_sz";
    default: return "other";
  }
}

nlohmann::ordered_json valueJson(const RegValue& v) {
  nlohmann::ordered_json j;
  j["type"] = typeName(v.type);
  // Dwords become JSON numbers, and string types stay text only when they are valid UTF-8.
  // Everything else, including strings that are not UTF-8, becomes hex.
  if (v.type == RegType::Dword)
    j["data"] = v.dword;
  else if ((v.type == RegType::Sz || v.type == RegType::ExpandSz) && isValidUtf8(v.data))
    j["data"] = v.data;
  else
    j["hex"] = toHex(v.data);
  return j;
}

// Flattens the tree into one object keyed by backslash-joined paths, parent first: "Software",
// then "Software\Vendor". A key with no values still gets an empty object, so it is written too.
void addKeys(nlohmann::ordered_json& out, const RegKey& key, const std::string& path) {
  for (const auto& sub : key.subkeys) {
    std::string p = path.empty() ? sub->name : path + "\\" + sub->name;
    nlohmann::ordered_json k = nlohmann::ordered_json::object();
    if (!sub->values.empty()) {
      nlohmann::ordered_json values = nlohmann::ordered_json::object();
      for (const auto& v : sub->values) values[v.name] = valueJson(v);
      k["values"] = std::move(values);
    }
    out[p] = std::move(k);
    addKeys(out, *sub, p);
  }
}

// The store is JSON, whose text is UTF-8: a key or value whose name is not
// can never be saved. It is dropped from the tree (so the next save works)
// and named in the error; "" when every name can be saved.
std::string dropUnsavableNames(RegKey& root) {
  std::string refused;
  auto refuse = [&](const std::string& name) {
    // Only the first refused name is kept for the error message.
    if (refused.empty()) refused = decodeLine(name);
  };
  // Uses an explicit stack instead of recursion. Subkeys are pushed only after the bad ones are
  // erased, so a dropped key's subtree is never visited.
  std::vector<RegKey*> pending{&root};
  while (!pending.empty()) {
    RegKey* key = pending.back();
    pending.pop_back();
    std::erase_if(key->subkeys, [&](const std::unique_ptr<RegKey>& sub) {
      if (isValidUtf8(sub->name)) return false;
      refuse(sub->name);
      return true;
    });
    std::erase_if(key->values, [&](const RegValue& v) {
      if (isValidUtf8(v.name)) return false;
      refuse(v.name);
      return true;
    });
    for (auto& sub : key->subkeys) pending.push_back(sub.get());
  }
  return refused;
}

[[noreturn]] void saveFailed(const std::string& what, int err) {
  throw RegistryError("Failed to save the settings store " + what + ": " + std::strerror(err));
}

// The folder and its parents are made private to the user; an existing
// folder of ours is made private again.
void makePrivateFolder(const std::string& folder) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Each '/' after position 0 ends a prefix: "/home/u/cfg" makes "/home", then "/home/u", then
    // the whole path once find returns npos.
    pos = folder.find('/', pos + 1);
    partial = folder.substr(0, pos);
    if (partial.empty()) continue;
    // A prefix that already exists is accepted and left as it is. Only newly made folders get 0700
    // from mkdir, while the chmod below applies only to the last folder.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) saveFailed(partial, errno);
  }
  if (::chmod(folder.c_str(), 0700) != 0) saveFailed(folder, errno);
}

}  // namespace

// Loads at once, so the tree is filled before the first root() call.
UserStoreHive::UserStoreHive(std::string folder) : folder_(std::move(folder)) { load(); }

std::string UserStoreHive::filePath() const { return folder_ + "/" + kFileName; }

std::string userStoreText(const RegKey& root) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  addKeys(j, root, "");
  // Two-space indent, ending with a newline.
  return j.dump(2) + "\n";
}

void UserStoreHive::load() {
  // Clears the tree first, so reloading a missing file leaves an empty hive rather than the old
  // tree.
  root_ = RegKey();
  std::string text;
  if (!readTextFile(filePath(), text)) return;
  try {
    loadRegistryJson(root_, parseRegistryJson(text));
  } catch (const std::exception&) {
    // A parse or load failure can leave a partly filled tree, so the tree is cleared again.
    root_ = RegKey();
    setAside_ = true;
  }
}

void UserStoreHive::commit() {
  // Checked before anything touches the disk. The bad names are already gone from the tree, so the
  // next commit can succeed.
  if (const std::string refused = dropUnsavableNames(root_); !refused.empty())
    throw RegistryError("Failed to save the settings store " + filePath() + ": the name \"" + refused +
                        "\" is not UTF-8 text");
  makePrivateFolder(folder_);
  if (setAside_) {
    // Only a write replaces a damaged store, and it keeps the old file:
    // when it cannot be kept, nothing is written over it.
    const std::string bad = filePath() + ".bad";
    // ENOENT is accepted, since a store that is already gone needs nothing kept. The flag is
    // cleared only after the rename, so a failed commit tries again next time.
    if (::rename(filePath().c_str(), bad.c_str()) != 0 && errno != ENOENT)
      throw RegistryError("Failed to save the settings store " + filePath() + ": the unreadable store cannot be kept as " +
                          bad + ": " + std::strerror(errno));
    setAside_ = false;
  }
  const std::string text = userStoreText(root_);
  try {
    saveWholeFile(folder_, kFileName, text, {"the settings store", 0600});
  } catch (const FileSaveError& e) {
    // Callers only ever see RegistryError.
    throw RegistryError(e.what());
  }
}

std::string userStoreFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is ignored. Trailing slashes are removed but a lone "/"
  // stays: "/cfg//" gives "/cfg/Quarvane", and "/" gives "/Quarvane".
  std::string base = (xdg && *xdg == '/') ? std::string(xdg) : homeFolder() + "/.config";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/Quarvane";
}

std::unique_ptr<RegistryHive> makeUserStoreHive() { return makeUserStoreHive(userStoreFolder()); }

std::unique_ptr<RegistryHive> makeUserStoreHive(const std::string& folder) {
  return std::make_unique<UserStoreHive>(folder);
}

}  // namespace plat
