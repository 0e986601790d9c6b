#pragma once
// The per-user registry hive (HKEY_CURRENT_USER) of the live platform: one
// typed store per user, $XDG_CONFIG_HOME/Quarvane/hkcu.json (default
// ~/.config), mode 0600 in a 0700 folder. It is read into the registry tree
// at start and written whole by commit(): a temporary file, then a rename,
// so a crash never leaves half a store.
#include <memory>
#include <string>

#include "platform/registry.h"

namespace plat {

class UserStoreHive : public RegistryHive {
 public:
  // `folder` holds the store; it and the file are made on the first commit.
  explicit UserStoreHive(std::string folder);
  RegKey& root() override { return root_; }
  // Writes the whole tree; RegistryError when it cannot be saved. A key or
  // value whose name is not UTF-8 cannot be: it is dropped, and the
  // RegistryError names it.
  void commit() override;
  // Reads the store again; a missing file is an empty hive. A file that is
  // not a store (keys nested deeper than kMaxKeyDepth, JSON deeper than
  // kMaxJsonDepth too) gives an empty hive and is left as it is until the
  // next commit, which keeps it aside as "<file>.bad" (and fails, writing
  // nothing, when it cannot).
  void load();
  const std::string& folder() const { return folder_; }
  std::string filePath() const;

 private:
  std::string folder_;
  RegKey root_;
  bool setAside_ = false;
};

// $XDG_CONFIG_HOME/Quarvane (an absolute XDG_CONFIG_HOME), else ~/.config/Quarvane.
std::string userStoreFolder();
std::unique_ptr<RegistryHive> makeUserStoreHive();
std::unique_ptr<RegistryHive> makeUserStoreHive(const std::string& folder);

// The store's text: the registry JSON of registry_json.h.
std::string userStoreText(const RegKey& root);

}  // namespace plat
