#pragma once
// Cipher framework: TCipher with key, IV and chain, the chaining modes, the
// cipher registry, and the Blowfish block cipher.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/cryptutil.h"
#include "cipher/hash.h"

namespace qzcrypt {

enum TCipherMode : std::uint8_t { cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC };

class ECipherException : public std::runtime_error {
 public:
  ECipherException(const std::string& message, int errorCode) : std::runtime_error(message), errorCode_(errorCode) {}
  int errorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

// Error codes of ECipherException.
constexpr int errNotInitialized = 3;
constexpr int errInvalidKey = 4;  // a key of no bytes
constexpr int errInvalidIV = 5;   // an IV shorter than a block

class TCipher;

struct TCipherClassInfo {
  const char* className;
  int blockLength;
  int maxKeyLength;
  int scheduleLength;
  // Null for classes that are registered but not built here.
  std::shared_ptr<TCipher> (*create)(std::shared_ptr<TProtection> next);
};
using TCipherClass = const TCipherClassInfo*;

class TCipher : public TProtection {
 public:
  // Creates an object of the class, keyed from the pass phrase when one is
  // given; EProtection naming the class when it is not implemented.
  static std::shared_ptr<TCipher> Create(TCipherClass cls, std::optional<std::string_view> passPhrase = std::nullopt,
                                         std::shared_ptr<TProtection> next = nullptr);
  ~TCipher() override;

  TCipherClass cipherClass() const { return class_; }
  std::string ClassName() const override { return class_->className; }
  int blockLength() const { return class_->blockLength; }
  int maxKeyLength() const { return class_->maxKeyLength; }

  TCipherMode Mode() const { return mode_; }
  void setMode(TCipherMode mode) { mode_ = mode; }
  bool initialized() const { return (flags_ & kInitializedFlag) != 0; }

  // Keys from the digest of the pass phrase under the keying hash class.
  // An empty iv stands for none: the IV is then E(block of 0xFF bytes).
  void InitKey(std::string_view passPhrase, std::span<const std::uint8_t> iv = {});
  virtual void Init(const void* key, int keyLength, std::span<const std::uint8_t> iv = {});

  // The mode over a byte range; source and destination may be the same.
  void ChainEncode(const void* source, void* destination, std::int64_t length);
  void ChainDecode(const void* source, void* destination, std::int64_t length);

  std::shared_ptr<THash> KeyingHash();
  THashClass keyingHashClass() const { return hashClass_; }
  void SetKeyingHashClass(THashClass cls);

  virtual void EncryptBlock(std::uint8_t* block);
  virtual void DecryptBlock(std::uint8_t* block);
  void ResetChain();
  void WipeState();

  const std::uint8_t* iv() const { return iv_.data(); }
  const std::uint8_t* chain() const { return chain_.data(); }
  const std::uint8_t* workBlock() const { return work_.data(); }

  void BeginTransform(TransformAction action) override;
  void EndTransform(TransformAction action) override;
  void TransformChunk(std::uint8_t* data, std::int64_t length, TransformAction action) override;

 protected:
  TCipher(TCipherClass cls, std::shared_ptr<TProtection> next);
  static constexpr std::uint32_t kInitializedFlag = 1u << 1;
  void SetStateFlag(std::uint32_t bit, bool on);
  void ClampKeyLength(int& length);
  void LoadIV(std::span<const std::uint8_t> iv);
  std::uint8_t* schedule() { return reinterpret_cast<std::uint8_t*>(schedule_.data()); }
  std::uint32_t* scheduleWords() { return schedule_.data(); }

 private:
  void checkInitialized() const;
  void chainHandling(TransformAction action);
  void encodeBlocks(std::uint8_t* d, std::int64_t length);
  void decodeBlocks(std::uint8_t* d, std::int64_t length);
  void finalPart(std::uint8_t* d, std::int64_t r, bool chain);
  void macTail(const std::uint8_t* s, std::int64_t r);

  TCipherClass class_;
  TCipherMode mode_ = cmCTS;
  std::shared_ptr<THash> hash_;
  THashClass hashClass_;
  std::vector<std::uint8_t> work_, iv_, chain_;
  std::vector<std::uint32_t> schedule_;  // words, so block code reads them aligned
  std::uint32_t flags_ = 0;
};

class TCipher_Blowfish : public TCipher {
 public:
  explicit TCipher_Blowfish(std::shared_ptr<TProtection> next = nullptr) : TCipher(classRef(), std::move(next)) {}
  static TCipherClass classRef();
  void Init(const void* key, int keyLength, std::span<const std::uint8_t> iv = {}) override;
  void EncryptBlock(std::uint8_t* block) override;
  void DecryptBlock(std::uint8_t* block) override;
};

using TCipherRegistry = TClassRegistry<TCipherClassInfo>;
const TCipherRegistry& cipherRegistry();
bool AddCipherClass(TCipherClass cls, std::string_view name, std::string_view description);
TCipherClass FindCipherClass(std::string_view text);
std::string CipherDisplayName(TCipherClass cls);
TCipherClass FallbackCipherClass();

}  // namespace qzcrypt
