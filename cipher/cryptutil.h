#pragma once
// Protection base, string formats and the byte routines the hash and cipher
// classes share. Byte strings are std::string (8-bit, may hold NUL).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/text.h"

namespace qzcrypt {

class EProtection : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EStringFormat : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ordinals matter: an action set has bit n for the action of value n.
enum TransformAction : std::uint8_t { taEncode = 0, taDecode = 1, taScramble = 2, taCalc = 3, taWipe = 4 };
using TransformActions = std::uint32_t;
constexpr TransformActions actionBit(TransformAction a) { return 1u << a; }
constexpr TransformActions AllActions = 0x1F;

// ---------------------------------------------------------------- streams

class TStream {
 public:
  virtual ~TStream() = default;
  virtual std::int64_t size() const = 0;
  virtual std::int64_t position() const = 0;
  virtual void setPosition(std::int64_t pos) = 0;
  // Bytes read (fewer only at the end), 0 at the end.
  virtual std::int64_t read(void* buffer, std::int64_t count) = 0;
  // Writes all bytes or throws.
  virtual std::int64_t write(const void* buffer, std::int64_t count) = 0;
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(data_.size()); }
  std::int64_t position() const override { return pos_; }
  void setPosition(std::int64_t pos) override;
  std::int64_t read(void* buffer, std::int64_t count) override;
  std::int64_t write(const void* buffer, std::int64_t count) override;
  const std::string& bytes() const { return data_; }

 private:
  std::string data_;
  std::int64_t pos_ = 0;
};

enum class FileMode { OpenRead, OpenReadWrite, Create };

class TFileStream : public TStream {
 public:
  // Throws EProtection when the file cannot be opened or created.
  TFileStream(const std::string& name, FileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::int64_t size() const override;
  std::int64_t position() const override { return pos_; }
  void setPosition(std::int64_t pos) override { pos_ = pos < 0 ? 0 : pos; }
  std::int64_t read(void* buffer, std::int64_t count) override;
  std::int64_t write(const void* buffer, std::int64_t count) override;
  // Cuts the file at the current position.
  void truncateHere();
  int handle() const { return fd_; }

 private:
  std::string name_;
  int fd_ = -1;
  std::int64_t pos_ = 0;
};

// ---------------------------------------------------------------- protection

// Shared base of every hash and cipher. Objects live in shared_ptr; a link to
// the next protection holds a share of it, so a linked object is always live.
class TProtection : public std::enable_shared_from_this<TProtection> {
 public:
  explicit TProtection(std::shared_ptr<TProtection> next = nullptr);
  virtual ~TProtection();
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  std::shared_ptr<TProtection> NextProtection() const { return next_; }
  // Throws EProtection on a link that would close a ring; the link then stays.
  void SetNextProtection(std::shared_ptr<TProtection> p);
  TransformActions actions() const { return actions_; }
  bool hasAction(TransformAction a) const { return (actions_ & actionBit(a)) != 0; }

  // The class name the system's messages use (TCipher_Blowfish, THash_CRC32).
  virtual std::string ClassName() const = 0;

  virtual void BeginTransform(TransformAction action);
  virtual void EndTransform(TransformAction action);
  virtual void TransformChunk(std::uint8_t* data, std::int64_t length, TransformAction action);
  // size < 0: the whole source from its start; else size bytes from its position.
  // No destination: the source is transformed in place.
  virtual void TransformStream(TStream* source, TStream* dest, std::int64_t size, TransformAction action);
  // A destination that is the same file as the source (any name for it) or a
  // blank destination transforms the source in place.
  virtual void TransformFile(const std::string& sourceName, const std::string& destName, TransformAction action);
  virtual std::string TransformString(std::string_view text, TransformAction action, int formatId = -1);
  virtual std::int64_t TransformBuffer(void* buffer, std::int64_t size, TransformAction action);

 private:
  std::shared_ptr<TProtection> next_;
  TransformActions actions_ = AllActions;
};

// ---------------------------------------------------------------- string formats

// Format "classes" are stateless singletons used through their virtuals;
// a TStringFormatClass is the address of one.
class TStringFormat {
 public:
  virtual ~TStringFormat() = default;
  virtual std::string TextToBytes(std::string_view text) const;
  virtual std::string BytesToText(std::string_view bytes) const;
  virtual std::string FormatName() const;
  virtual int FormatId() const { return 1; }
  // direction 1: text to bytes; 0: bytes to text.
  virtual bool Accepts(std::string_view data, int direction) const;
  virtual std::string ClassName() const { return "TStringFormat"; }
  static const TStringFormat* classRef();
};
using TStringFormatClass = const TStringFormat*;

class TStringFormat_HEX : public TStringFormat {
 public:
  std::string TextToBytes(std::string_view text) const override;
  std::string BytesToText(std::string_view bytes) const override;
  std::string FormatName() const override { return "Hexadecimal"; }
  int FormatId() const override { return 16; }
  bool Accepts(std::string_view data, int direction) const override;
  std::string ClassName() const override { return "TStringFormat_HEX"; }
  virtual std::string_view Alphabet() const;
  static const TStringFormat* classRef();
};

class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  std::string FormatName() const override { return "Hexadecimal lowercase"; }
  int FormatId() const override { return 1016; }
  std::string ClassName() const override { return "TStringFormat_HEXL"; }
  std::string_view Alphabet() const override;
  static const TStringFormat* classRef();
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
 public:
  std::string TextToBytes(std::string_view text) const override;
  std::string BytesToText(std::string_view bytes) const override;
  std::string FormatName() const override { return "MIME Base 64"; }
  int FormatId() const override { return 4196; }
  std::string ClassName() const override { return "TStringFormat_MIME64"; }
  std::string_view Alphabet() const override;
  static const TStringFormat* classRef();
};

// Registered so their ids and names resolve; their codings are not built.
class TStringFormat_UU : public TStringFormat {
 public:
  std::string TextToBytes(std::string_view text) const override;
  std::string BytesToText(std::string_view bytes) const override;
  std::string FormatName() const override { return "UU Coding"; }
  int FormatId() const override { return 21845; }
  std::string ClassName() const override { return "TStringFormat_UU"; }
  static const TStringFormat* classRef();
};

class TStringFormat_XX : public TStringFormat_UU {
 public:
  std::string FormatName() const override { return "XX Coding"; }
  int FormatId() const override { return 22616; }
  std::string ClassName() const override { return "TStringFormat_XX"; }
  static const TStringFormat* classRef();
};

constexpr int DefaultFormatId = 4196;

TStringFormatClass FindStringFormat(int formatId);
void AddStringFormats(std::initializer_list<TStringFormatClass> classes);
std::vector<TStringFormatClass> stringFormats();

std::string DecodeFormattedText(std::string_view text, int formatId);
std::string EncodeFormattedText(std::string_view bytes, int formatId);

// ---------------------------------------------------------------- byte routines

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::int64_t length);
std::uint16_t Crc16Update(std::uint16_t crc, const void* data, std::int64_t length);
void XorBytes(const void* a, const void* b, std::int64_t count, void* destination);
int CompareBytes(const void* a, const void* b, std::int64_t count);
std::uint32_t RandomScramble(std::uint32_t seed, void* buffer, std::int64_t count);
std::uint32_t TimeSeed();

std::uint32_t SwapBytes32(std::uint32_t word);
void SwapBytes32Array(const std::uint32_t* source, std::uint32_t* destination, std::int64_t count);
// The two variants behind SwapBytes32; CpuLevel picks one once.
std::uint32_t swapBytes32Shifts(std::uint32_t word);
std::uint32_t swapBytes32Native(std::uint32_t word);
int CpuLevel();

std::uint32_t RotateLeft32(std::uint32_t word, unsigned n);
std::uint32_t RotateRight32(std::uint32_t word, unsigned n);
std::uint32_t ReverseBits32(std::uint32_t word);
std::string ShortClassName(std::string_view className);

// ---------------------------------------------------------------- class registries

// Ordered "Name=Description" entries keyed by a class record; shared by the
// hash and cipher registries. Info must have a `const char* className`.
template <class Info>
class TClassRegistry {
 public:
  struct Entry {
    const Info* cls;
    std::string text;
    std::string Name() const { return text.substr(0, text.find('=')); }
  };

  struct Row {
    const Info* cls;
    const char* name;
    const char* description;
  };

  TClassRegistry() = default;
  // The start-up entries, in order.
  TClassRegistry(std::initializer_list<Row> rows) {
    for (const Row& row : rows) add(row.cls, row.name, row.description);
  }

  bool add(const Info* cls, std::string_view name, std::string_view description);
  const Info* find(std::string_view text) const;
  std::string DisplayName(const Info* cls) const;
  const Entry* entryOf(const Info* cls) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

template <class Info>
bool TClassRegistry<Info>::add(const Info* cls, std::string_view name, std::string_view description) {
  if (!cls) return false;
  std::string n = plat::trimAnsi(name);
  if (n.empty()) {
    std::string_view cn = cls->className;
    if (!cn.empty() && cn.front() == 'T') cn.remove_prefix(1);
    n = ShortClassName(cn);
  }
  std::string text = n + "=" + std::string(description);
  for (auto& e : entries_)
    if (e.cls == cls) {
      e.text = text;
      return true;
    }
  entries_.push_back({cls, text});
  return true;
}

template <class Info>
const Info* TClassRegistry<Info>::find(std::string_view text) const {
  const std::string q = ShortClassName(text);
  for (const auto& e : entries_)
    if (plat::sameText(ShortClassName(e.cls->className), q)) return e.cls;
  for (const auto& e : entries_)
    if (plat::sameText(e.Name(), q)) return e.cls;
  return nullptr;
}

template <class Info>
const typename TClassRegistry<Info>::Entry* TClassRegistry<Info>::entryOf(const Info* cls) const {
  for (const auto& e : entries_)
    if (e.cls == cls) return &e;
  return nullptr;
}

template <class Info>
std::string TClassRegistry<Info>::DisplayName(const Info* cls) const {
  if (!cls) return "";
  if (const Entry* e = entryOf(cls)) return e->Name();
  return ShortClassName(cls->className);
}

}  // namespace qzcrypt
