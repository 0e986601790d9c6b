#pragma once
// An in-memory registry: keys with ordered subkeys and typed values, names
// matched without regard to case. Live and fixture backends fill it; the
// Registry class below reads and writes it the way collectors expect.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class RegType : uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  MultiSz = 7,
  Other = 8,   // any type the collectors read only as raw bytes
  Qword = 11,  // eight bytes, little-endian
};

struct RegValue {
  std::string name;  // "" is the key's default value
  RegType type = RegType::Sz;
  std::string data;  // text, or raw bytes for binary / multi-text / other
  uint32_t dword = 0;
  std::string failure;  // when set, every query of this value fails with this text
};

// Keys nest at most this many levels below their hive's root, as on the
// system we stand in for; a deeper key is never created or loaded.
constexpr size_t kMaxKeyDepth = 512;

struct RegKey {
  RegKey() = default;
  RegKey(RegKey&&) = default;
  RegKey& operator=(RegKey&&) = default;
  // Frees the keys below without recursion, however deep they nest.
  ~RegKey();

  std::string name;
  std::vector<std::unique_ptr<RegKey>> subkeys;  // stored order
  std::vector<RegValue> values;
  bool openable = true;  // false: every open fails
  bool writable = true;  // false: an all-access open fails

  RegKey* child(std::string_view n) const;
  RegKey& ensureChild(std::string_view n);
  bool removeChild(std::string_view n);
  const RegValue* value(std::string_view n) const;
  RegValue* value(std::string_view n);
  RegValue& setValue(RegValue v);  // replaces a value of the same name
  bool removeValue(std::string_view n);

  // Where child() found a key last; where its next search starts.
  mutable size_t lastFound_ = SIZE_MAX;
};

// Splits "A\B\\C" into its non-empty components.
std::vector<std::string> splitRegPath(std::string_view path);

class RegistryHive {
 public:
  virtual ~RegistryHive() = default;
  virtual RegKey& root() = 0;
  // False for a hive nobody may write (the live HKEY_LOCAL_MACHINE).
  virtual bool writable() const { return true; }
  // Called after every change made through Registry.
  virtual void commit() {}
  // A hive that builds its keys on first use builds, before a walk along
  // the key path `parts`, what lies on that path...
  virtual void reach(const std::vector<std::string>& parts) { (void)parts; }
  // ...and, before the subkeys of that key are listed or when the walk
  // found a key missing, what lies below it.
  virtual void reachBelow(const std::vector<std::string>& parts) { (void)parts; }
  // Such a hive forgets what it built, so the next read reads afresh.
  virtual void reset() {}

  RegKey* find(std::string_view path);
  RegKey& ensure(std::string_view path);
};

class MemoryHive : public RegistryHive {
 public:
  explicit MemoryHive(bool writable = true) : writable_(writable) {}
  RegKey& root() override { return root_; }
  bool writable() const override { return writable_; }

 private:
  RegKey root_;
  bool writable_;
};

// A hive made of parts, each built by its function when first reached and
// dropped again by reset(), so that the next use reads fresh facts. A part
// names the keys at and below which it writes (its anchors): a walk that
// reaches an anchor builds the part, and so does listing the subkeys of a
// key above an anchor. So reading one key costs only the parts behind it.
class LazyHive : public RegistryHive {
 public:
  using Builder = std::function<void(RegKey& root)>;
  explicit LazyHive(bool writable = false) : writable_(writable) {}
  // Anchors are key paths ("SOFTWARE\\Vendor"); "" anchors the root.
  void addPart(const std::vector<std::string>& anchors, Builder build);

  RegKey& root() override;
  bool writable() const override { return writable_; }
  void reach(const std::vector<std::string>& parts) override;
  void reachBelow(const std::vector<std::string>& parts) override;
  void reset() override;

 private:
  struct Part {
    std::vector<std::vector<std::string>> anchors;
    Builder build;
    bool built = false;
  };
  template <class Wanted>
  void buildWhere(Wanted&& wanted);

  std::vector<Part> parts_;
  std::unique_ptr<RegKey> root_;
  bool writable_;
};

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Hive { LocalMachine, CurrentUser };

class Platform;

// One open key at a time, like the platform's registry object.
class Registry {
 public:
  explicit Registry(Platform& platform, Hive root = Hive::LocalMachine);
  explicit Registry(RegistryHive& hive);

  // All-access open: fails when the key or hive may not be written.
  bool openKey(std::string_view path, bool canCreate);
  bool openKeyReadOnly(std::string_view path);
  void closeKey();
  bool keyExists(std::string_view path);
  const std::string& currentPath() const { return currentPath_; }
  bool isOpen() const { return current_ != nullptr; }

  std::vector<std::string> getKeyNames() const;
  std::vector<std::string> getValueNames() const;
  bool hasSubKeys() const;
  bool valueExists(std::string_view name) const;
  RegType getDataType(std::string_view name) const;  // None when missing
  int getDataSize(std::string_view name) const;      // -1 when missing

  // Text of REG_SZ / REG_EXPAND_SZ (unexpanded); "" when missing;
  // "Invalid data type for '<name>'" for another type.
  std::string readString(std::string_view name) const;
  // REG_DWORD; "Failed to get data for '<name>'" when missing or longer
  // than four bytes, else "Invalid data type for '<name>'" for another type.
  int32_t readInteger(std::string_view name) const;
  // Raw bytes of any other type, at most `limit` bytes; "" when missing.
  std::string readBinaryData(std::string_view name, size_t limit) const;
  bool readBool(std::string_view name) const { return readInteger(name) != 0; }

  void writeString(std::string_view name, std::string_view value);
  void writeExpandString(std::string_view name, std::string_view value);
  void writeInteger(std::string_view name, int32_t value);
  void writeBinaryData(std::string_view name, std::string_view bytes);
  void writeBool(std::string_view name, bool v) { writeInteger(name, v ? 1 : 0); }
  bool deleteValue(std::string_view name);

 private:
  RegKey* resolve(std::string_view path, bool create);
  // The components of `path` from the root (relative paths start at the
  // open key).
  std::vector<std::string> absoluteParts(std::string_view path) const;
  const RegValue* query(std::string_view name) const;
  void write(RegValue v);

  RegistryHive* hive_;
  RegKey* current_ = nullptr;
  bool currentWritable_ = false;
  std::string currentPath_;
};

}  // namespace plat
