/*
 * Keeps a registry as a tree of RegKey nodes, each owning its subkeys in stored order and its
 * values, found by name without regard to case. Paths are split into components and walked key by
 * key. Before a walk the hive builds the parts on the path, and it builds the parts below that key
 * when one is missing or its subkeys are listed; LazyHive does this by running each part's builder
 * once until reset. Registry holds one open key as a pointer, its joined path and a write flag;
 * each change goes to that key and is followed by the hive's commit().
 */
#include "platform/registry.h"

#include "platform/platform.h"
#include "platform/common/text.h"

namespace plat {

// Subkeys are moved onto a local stack, and each popped key hands its own subkeys to the stack and
// is cleared before it is destroyed. So every destruction finds no children, and nesting depth
// never becomes call depth.
RegKey::~RegKey() {
  std::vector<std::unique_ptr<RegKey>> pending = std::move(subkeys);
  while (!pending.empty()) {
    std::unique_ptr<RegKey> key = std::move(pending.back());
    pending.pop_back();
    for (auto& sub : key->subkeys) pending.push_back(std::move(sub));
    key->subkeys.clear();
  }
}

RegKey* RegKey::child(std::string_view n) const {
  // Keys are mostly opened in their stored order (a walk over the names
  // just listed), so the search starts after the key found last: such a
  // walk costs one look per key, not a pass over all of them. Names are
  // unique, so where the search starts does not change what it finds.
  const size_t count = subkeys.size();
  // lastFound_ starts at SIZE_MAX, so lastFound_ + 1 wraps to 0 and a first search starts at index
  // 0; an index left past the end by removals also restarts at 0.
  const size_t start = lastFound_ + 1 < count ? lastFound_ + 1 : 0;
  for (size_t i = 0; i < count; ++i) {
    // Wraps around: with 5 keys and start 3 the indices tried are 3, 4, 0, 1, 2. lastFound_ is
    // mutable, so a const lookup still moves it.
    const size_t at = start + i < count ? start + i : start + i - count;
    if (sameText(subkeys[at]->name, n)) {
      lastFound_ = at;
      return subkeys[at].get();
    }
  }
  return nullptr;
}

// Looks the name up first, so a name differing only in case returns the existing key instead of a
// duplicate. Keys are held by unique_ptr, so returned references survive later appends.
RegKey& RegKey::ensureChild(std::string_view n) {
  if (RegKey* k = child(n)) return *k;
  auto k = std::make_unique<RegKey>();
  k->name = std::string(n);
  subkeys.push_back(std::move(k));
  return *subkeys.back();
}

bool RegKey::removeChild(std::string_view n) {
  for (auto it = subkeys.begin(); it != subkeys.end(); ++it)
    if (sameText((*it)->name, n)) {
      subkeys.erase(it);
      return true;
    }
  return false;
}

const RegValue* RegKey::value(std::string_view n) const {
  for (const auto& v : values)
    if (sameText(v.name, n)) return &v;
  return nullptr;
}

RegValue* RegKey::value(std::string_view n) {
  for (auto& v : values)
    if (sameText(v.name, n)) return &v;
  return nullptr;
}

// A replaced value keeps its stored spelling: an existing Path set as PATH takes the new type,
// data, dword and failure but stays Path. A new value goes last.
RegValue& RegKey::setValue(RegValue v) {
  if (RegValue* old = value(v.name)) {
    std::string keepName = old->name;
    *old = std::move(v);
    old->name = keepName;
    return *old;
  }
  values.push_back(std::move(v));
  return values.back();
}

bool RegKey::removeValue(std::string_view n) {
  for (auto it = values.begin(); it != values.end(); ++it)
    if (sameText(it->name, n)) {
      values.erase(it);
      return true;
    }
  return false;
}

// Empty components are skipped: A\B\\C gives A, B, C, a leading or trailing backslash adds
// nothing, and "" gives no parts, which names the root.
std::vector<std::string> splitRegPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

namespace {

RegKey* walk(RegKey& root, const std::vector<std::string>& parts) {
  RegKey* k = &root;
  for (const auto& part : parts) {
    k = k->child(part);
    if (!k) return nullptr;
  }
  return k;
}

// True when `head` is the start of `path`, names compared without regard
// to case.
bool startsPath(const std::vector<std::string>& path, const std::vector<std::string>& head) {
  if (head.size() > path.size()) return false;
  for (size_t i = 0; i < head.size(); ++i)
    if (!sameText(head[i], path[i])) return false;
  return true;
}

}  // namespace

RegKey* RegistryHive::find(std::string_view path) {
  const auto parts = splitRegPath(path);
  reach(parts);
  if (RegKey* k = walk(root(), parts)) return k;
  reachBelow(parts);
  return walk(root(), parts);
}

RegKey& RegistryHive::ensure(std::string_view path) {
  const auto parts = splitRegPath(path);
  reach(parts);
  reachBelow(parts);
  RegKey* k = &root();
  for (const auto& part : parts) k = &k->ensureChild(part);
  return *k;
}

// Anchors are split once here. "" splits to no components, which startsPath treats as the start of
// every path, so a root-anchored part is built by the first reach of anything.
void LazyHive::addPart(const std::vector<std::string>& anchors, Builder build) {
  Part part;
  for (const auto& a : anchors) part.anchors.push_back(splitRegPath(a));
  part.build = std::move(build);
  parts_.push_back(std::move(part));
}

RegKey& LazyHive::root() {
  if (!root_) root_ = std::make_unique<RegKey>();
  return *root_;
}

template <class Wanted>
void LazyHive::buildWhere(Wanted&& wanted) {
  // Parts that one read reaches are built in the order they were added.
  for (auto& part : parts_) {
    if (part.built) continue;
    bool hit = false;
    for (const auto& anchor : part.anchors) hit = hit || wanted(anchor);
    if (!hit) continue;
    // built is set before the builder runs, so a build that reaches the hive again cannot run the
    // same part twice.
    part.built = true;
    part.build(root());
  }
}

void LazyHive::reach(const std::vector<std::string>& parts) {
  // Anchors at or above the path: for SOFTWARE\Vendor\App, the anchors SOFTWARE and
  // SOFTWARE\Vendor\App hit, but SOFTWARE\Vendor\App\Sub does not.
  buildWhere([&](const std::vector<std::string>& anchor) { return startsPath(parts, anchor); });
}

void LazyHive::reachBelow(const std::vector<std::string>& parts) {
  // The reverse test, anchors at or below the path: for SOFTWARE, SOFTWARE\Vendor hits.
  buildWhere([&](const std::vector<std::string>& anchor) { return startsPath(anchor, parts); });
}

// The whole tree is dropped, so keys found before, an open Registry key among them, must be opened
// again.
void LazyHive::reset() {
  root_.reset();
  for (auto& part : parts_) part.built = false;
}

Registry::Registry(Platform& platform, Hive root)
    : hive_(&platform.hive(root)) {}

Registry::Registry(RegistryHive& hive) : hive_(&hive) {}

std::vector<std::string> Registry::absoluteParts(std::string_view path) const {
  // A path with a leading "\" starts at the root, any other at the open key.
  std::vector<std::string> parts;
  // With no key open, a relative path also starts at the root. With SOFTWARE\Vendor open, App
  // gives SOFTWARE, Vendor, App.
  if (current_ && !(!path.empty() && path.front() == '\\')) parts = splitRegPath(currentPath_);
  for (auto& p : splitRegPath(path)) parts.push_back(std::move(p));
  return parts;
}

RegKey* Registry::resolve(std::string_view path, bool create) {
  const std::vector<std::string> parts = absoluteParts(path);
  hive_->reach(parts);
  bool missing = false;
  auto walkTo = [&](bool mayCreate) -> RegKey* {
    if (mayCreate && parts.size() > kMaxKeyDepth) mayCreate = false;
    RegKey* k = &hive_->root();
    for (const auto& part : parts) {
      RegKey* next = k->child(part);
      if (!next) {
        missing = true;
        // A new subkey needs write access to its parent.
        if (!mayCreate || !k->writable) return nullptr;
        next = &k->ensureChild(part);
      }
      if (!next->openable) return nullptr;
      k = next;
    }
    return k;
  };
  RegKey* k = walkTo(false);
  // Nothing missing but nullptr means an openable flag stopped the walk; building more parts
  // cannot change that, so there is no second walk.
  if (k || !missing) return k;
  // A key on the way may belong to a part of the hive not built yet.
  hive_->reachBelow(parts);
  return walkTo(create);
}

static std::string joinPath(const std::string& base, std::string_view path) {
  std::string joined;
  if (!(!path.empty() && path.front() == '\\')) joined = base;
  for (const auto& part : splitRegPath(path)) {
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  return joined;
}

bool Registry::openKey(std::string_view path, bool canCreate) {
  // Checks run in order: hive writability, then a present key's writable flag, which fails even
  // with canCreate, then creation only when the key is missing. On failure the key open before
  // stays open.
  if (!hive_->writable()) return false;
  RegKey* existing = resolve(path, false);
  if (existing && !existing->writable) return false;
  RegKey* k = existing ? existing : (canCreate ? resolve(path, true) : nullptr);
  if (!k) return false;
  if (!existing) hive_->commit();
  // The new path is joined before current_ is replaced, since a relative path extends the key that
  // was open.
  currentPath_ = joinPath(current_ ? currentPath_ : std::string(), path);
  current_ = k;
  currentWritable_ = true;
  return true;
}

bool Registry::openKeyReadOnly(std::string_view path) {
  RegKey* k = resolve(path, false);
  if (!k) return false;
  currentPath_ = joinPath(current_ ? currentPath_ : std::string(), path);
  current_ = k;
  currentWritable_ = false;
  return true;
}

void Registry::closeKey() {
  current_ = nullptr;
  currentWritable_ = false;
  currentPath_.clear();
}

bool Registry::keyExists(std::string_view path) { return resolve(path, false) != nullptr; }

std::vector<std::string> Registry::getKeyNames() const {
  std::vector<std::string> names;
  if (!current_) return names;
  // Subkeys may come from parts anchored below the open key, so those are built before listing;
  // names come in stored order.
  hive_->reachBelow(splitRegPath(currentPath_));
  names.reserve(current_->subkeys.size());
  for (const auto& k : current_->subkeys) names.push_back(k->name);
  return names;
}

std::vector<std::string> Registry::getValueNames() const {
  std::vector<std::string> names;
  if (current_)
    for (const auto& v : current_->values) names.push_back(v.name);
  return names;
}

bool Registry::hasSubKeys() const {
  if (!current_) return false;
  hive_->reachBelow(splitRegPath(currentPath_));
  return !current_->subkeys.empty();
}

// A value carrying a failure text throws here, so the type, size and read calls fail on it while
// valueExists, which skips this, reports it present.
const RegValue* Registry::query(std::string_view name) const {
  if (!current_) return nullptr;
  const RegValue* v = current_->value(name);
  if (v && !v->failure.empty()) throw RegistryError(v->failure);
  return v;
}

bool Registry::valueExists(std::string_view name) const {
  return current_ && current_->value(name) != nullptr;
}

RegType Registry::getDataType(std::string_view name) const {
  const RegValue* v = query(name);
  return v ? v->type : RegType::None;
}

// Text sizes count a terminating null: "abc" gives 4 and "" gives 1. A Dword is always 4, and
// other types are their byte count.
static int dataSize(const RegValue& v) {
  switch (v.type) {
    case RegType::Dword:
      return 4;
    case RegType::Sz:
    case RegType::ExpandSz:
      return static_cast<int>(v.data.size()) + 1;
    default:
      return static_cast<int>(v.data.size());
  }
}

int Registry::getDataSize(std::string_view name) const {
  const RegValue* v = query(name);
  return v ? dataSize(*v) : -1;
}

static std::string invalidType(std::string_view name) {
  return "Invalid data type for '" + std::string(name) + "'";
}

std::string Registry::readString(std::string_view name) const {
  const RegValue* v = query(name);
  // Only a value of another type with no bytes has size 0, so an empty binary value reads as ""
  // while a non-empty one throws.
  if (!v || dataSize(*v) <= 0) return {};
  if (v->type != RegType::Sz && v->type != RegType::ExpandSz) throw RegistryError(invalidType(name));
  return v->data;
}

int32_t Registry::readInteger(std::string_view name) const {
  const RegValue* v = query(name);
  // The value is fetched into four bytes: a longer one fails there, before
  // its type is looked at.
  if (!v || dataSize(*v) > 4) throw RegistryError("Failed to get data for '" + std::string(name) + "'");
  // A text "abc" (size 4) fails on its type, while "abcd" (size 5) fails on its size.
  if (v->type != RegType::Dword) throw RegistryError(invalidType(name));
  return static_cast<int32_t>(v->dword);
}

std::string Registry::readBinaryData(std::string_view name, size_t limit) const {
  const RegValue* v = query(name);
  if (!v) return {};
  // Text and Dword values are refused, and a value longer than limit fails as a whole rather than
  // being cut.
  if (v->type == RegType::Sz || v->type == RegType::ExpandSz || v->type == RegType::Dword ||
      v->data.size() > limit)
    throw RegistryError(invalidType(name));
  return v->data;
}

void Registry::write(RegValue v) {
  // Needs a key opened with openKey; after a read-only open this throws.
  if (!current_ || !currentWritable_)
    throw RegistryError("Failed to set data for '" + v.name + "'");
  current_->setValue(std::move(v));
  hive_->commit();
}

void Registry::writeString(std::string_view name, std::string_view value) {
  // failure is left empty, so writing over a failing value clears its failure.
  write({std::string(name), RegType::Sz, std::string(value), 0, {}});
}

void Registry::writeExpandString(std::string_view name, std::string_view value) {
  write({std::string(name), RegType::ExpandSz, std::string(value), 0, {}});
}

void Registry::writeInteger(std::string_view name, int32_t value) {
  write({std::string(name), RegType::Dword, {}, static_cast<uint32_t>(value), {}});
}

void Registry::writeBinaryData(std::string_view name, std::string_view bytes) {
  write({std::string(name), RegType::Binary, std::string(bytes), 0, {}});
}

bool Registry::deleteValue(std::string_view name) {
  if (!current_ || !currentWritable_) return false;
  bool removed = current_->removeValue(name);
  if (removed) hive_->commit();
  return removed;
}

}  // namespace plat
