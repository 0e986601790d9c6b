#pragma once
// Hash framework: THash, the checksums XOR-32 and CRC-32, and the hash registry.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cipher/cryptutil.h"

namespace qzcrypt {

class THash;

// A hash "class": what the registry and the managers need without an object.
struct THashClassInfo {
  const char* className;
  int digestLength;
  // Null for classes that are registered but not built here.
  std::shared_ptr<THash> (*create)(std::shared_ptr<TProtection> next);
};
using THashClass = const THashClassInfo*;

// Creates an object of the class; EProtection naming the class when the
// class is registered but not implemented.
std::shared_ptr<THash> createHash(THashClass cls, std::shared_ptr<TProtection> next = nullptr);

class THash : public TProtection {
 public:
  THash(THashClass cls, std::shared_ptr<TProtection> next);
  THashClass hashClass() const { return class_; }
  std::string ClassName() const override { return class_->className; }
  int DigestLength() const { return class_->digestLength; }

  virtual void ResetDigest();
  virtual void UpdateDigest(const void* data, std::int64_t length);
  virtual void FinishDigest();
  // The digest after FinishDigest; DigestLength bytes, writable in place.
  virtual std::uint8_t* DigestBytes() { return nullptr; }

  void BeginTransform(TransformAction action) override;
  void EndTransform(TransformAction action) override;
  void TransformChunk(std::uint8_t* data, std::int64_t length, TransformAction action) override;

 private:
  THashClass class_;
};

class TChecksum : public THash {
 public:
  using THash::THash;
};

class THash_XOR32 : public TChecksum {
 public:
  explicit THash_XOR32(std::shared_ptr<TProtection> next = nullptr) : THash_XOR32(classRef(), std::move(next)) {}
  ~THash_XOR32() override;
  static THashClass classRef();
  void ResetDigest() override;
  void UpdateDigest(const void* data, std::int64_t length) override;
  std::uint8_t* DigestBytes() override { return digest_; }

 protected:
  THash_XOR32(THashClass cls, std::shared_ptr<TProtection> next) : TChecksum(cls, std::move(next)) {}
  std::uint32_t state() const;
  void setState(std::uint32_t s);

 private:
  std::uint8_t digest_[4] = {};  // the state, least significant byte first
};

class THash_CRC32 : public THash_XOR32 {
 public:
  explicit THash_CRC32(std::shared_ptr<TProtection> next = nullptr) : THash_XOR32(classRef(), std::move(next)) {}
  static THashClass classRef();
  void ResetDigest() override;
  void UpdateDigest(const void* data, std::int64_t length) override;
  void FinishDigest() override;
};

// Digest of the text's bytes, coded in the given string format.
std::string DigestText(THashClass cls, std::string_view text, std::shared_ptr<TProtection> next = nullptr,
                       int formatId = -1);

using THashRegistry = TClassRegistry<THashClassInfo>;
const THashRegistry& hashRegistry();
bool AddHashClass(THashClass cls, std::string_view name, std::string_view description);
THashClass FindHashClass(std::string_view text);
std::string HashDisplayName(THashClass cls);
THashClass FallbackHashClass();

}  // namespace qzcrypt
