/*
 * Implements the hash framework over TProtection. A hash object keeps a digest: ResetDigest clears
 * it, UpdateDigest folds bytes into it and FinishDigest completes it. When the hash sits in a
 * protection chain, the transform hooks drive these calls. Only XOR-32 and CRC-32 have a create
 * function; every other registered class carries just its name and digest length, so createHash
 * throws for it. CRC-32 reuses XOR-32's four-byte little-endian state and changes only how it is
 * seeded, updated and finished. A process-wide registry, built on first use, maps display names to
 * these class records.
 */
#include "cipher/hash.h"

#include <algorithm>
#include <cstring>

namespace qzcrypt {

namespace {

// Factories stored in a class record's create field; createHash calls them through that pointer.
std::shared_ptr<THash> newXor32(std::shared_ptr<TProtection> next) { return std::make_shared<THash_XOR32>(std::move(next)); }
std::shared_ptr<THash> newCrc32(std::shared_ptr<TProtection> next) { return std::make_shared<THash_CRC32>(std::move(next)); }

// Registered classes that this program does not build keep their published
// digest lengths, which the managers' descriptions show.
constexpr THashClassInfo kMD4{"THash_MD4", 16, nullptr};
constexpr THashClassInfo kMD5{"THash_MD5", 16, nullptr};
constexpr THashClassInfo kSHA{"THash_SHA", 20, nullptr};
constexpr THashClassInfo kSHA1{"THash_SHA1", 20, nullptr};
constexpr THashClassInfo kRipeMD128{"THash_RipeMD128", 16, nullptr};
constexpr THashClassInfo kRipeMD160{"THash_RipeMD160", 20, nullptr};
constexpr THashClassInfo kRipeMD256{"THash_RipeMD256", 32, nullptr};
constexpr THashClassInfo kRipeMD320{"THash_RipeMD320", 40, nullptr};
constexpr THashClassInfo kHaval128{"THash_Haval128", 16, nullptr};
constexpr THashClassInfo kHaval160{"THash_Haval160", 20, nullptr};
constexpr THashClassInfo kHaval192{"THash_Haval192", 24, nullptr};
constexpr THashClassInfo kHaval224{"THash_Haval224", 28, nullptr};
constexpr THashClassInfo kHaval256{"THash_Haval256", 32, nullptr};
constexpr THashClassInfo kSapphire128{"THash_Sapphire128", 16, nullptr};
constexpr THashClassInfo kSapphire160{"THash_Sapphire160", 20, nullptr};
constexpr THashClassInfo kSapphire192{"THash_Sapphire192", 24, nullptr};
constexpr THashClassInfo kSapphire224{"THash_Sapphire224", 28, nullptr};
constexpr THashClassInfo kSapphire256{"THash_Sapphire256", 32, nullptr};
constexpr THashClassInfo kSapphire288{"THash_Sapphire288", 36, nullptr};
constexpr THashClassInfo kSapphire320{"THash_Sapphire320", 40, nullptr};
constexpr THashClassInfo kSnefru{"THash_Snefru", 32, nullptr};
constexpr THashClassInfo kSquare{"THash_Square", 16, nullptr};
constexpr THashClassInfo kTiger{"THash_Tiger", 24, nullptr};
constexpr THashClassInfo kXOR16{"THash_XOR16", 2, nullptr};
// Of all these records, only kXOR32 and kCRC32 carry a factory.
constexpr THashClassInfo kXOR32{"THash_XOR32", 4, &newXor32};
constexpr THashClassInfo kCRC16CCITT{"THash_CRC16_CCITT", 2, nullptr};
constexpr THashClassInfo kCRC16Standard{"Thash_CRC16_Standard", 2, nullptr};
constexpr THashClassInfo kCRC32{"THash_CRC32", 4, &newCrc32};

// Each entry pairs a class record with its display name and a kind text of "Hash" or "Checksum",
// in the order listed.
THashRegistry makeHashRegistry() {
  return {
      {&kMD4, "Message Digest 4", "Hash"},
      {&kMD5, "Message Digest 5", "Hash"},
      {&kSHA, "Secure Hash Algorithm", "Hash"},
      {&kSHA1, "Secure Hash Algorithm 1", "Hash"},
      {&kRipeMD128, "Ripe Message Digest 128", "Hash"},
      {&kRipeMD160, "Ripe Message Digest 160", "Hash"},
      {&kRipeMD256, "Ripe Message Digest 256", "Hash"},
      {&kRipeMD320, "Ripe Message Digest 320", "Hash"},
      {&kHaval128, "Haval-128", "Hash"},
      {&kHaval160, "Haval-160", "Hash"},
      {&kHaval192, "Haval-192", "Hash"},
      {&kHaval224, "Haval-224", "Hash"},
      {&kHaval256, "Haval-256", "Hash"},
      {&kSapphire128, "Sapphire II-128", "Hash"},
      {&kSapphire160, "Sapphire II-160", "Hash"},
      {&kSapphire192, "Sapphire II-192", "Hash"},
      {&kSapphire224, "Sapphire II-224", "Hash"},
      {&kSapphire256, "Sapphire II-256", "Hash"},
      {&kSapphire288, "Sapphire II-288", "Hash"},
      {&kSapphire320, "Sapphire II-320", "Hash"},
      {&kSnefru, "Snefru-256", "Hash"},
      {&kSquare, "Square", "Hash"},
      {&kTiger, "Tiger", "Hash"},
      {&kXOR16, "XOR-16", "Checksum"},
      {&kXOR32, "XOR-32", "Checksum"},
      {&kCRC16CCITT, "CRC-16 CCITT", "Checksum"},
      {&kCRC16Standard, "CRC-16 Standard", "Checksum"},
      {&kCRC32, "CRC-32", "Checksum"},
  };
}

THashRegistry& mutableHashRegistry() {
  // A function-local static is built once on the first call, with initialisation the language
  // makes thread-safe; AddHashClass later changes this same object.
  static THashRegistry registry = makeHashRegistry();
  return registry;
}

}  // namespace

std::shared_ptr<THash> createHash(THashClass cls, std::shared_ptr<TProtection> next) {
  // A null class becomes FallbackHashClass, the RipeMD-256 record; that record has no factory, so
  // a null class ends in the "THash_RipeMD256 is not implemented." exception.
  if (!cls) cls = FallbackHashClass();
  if (!cls->create) throw EProtection(std::string(cls->className) + " is not implemented.");
  return cls->create(std::move(next));
}

// ---------------------------------------------------------------- THash

THash::THash(THashClass cls, std::shared_ptr<TProtection> next) : TProtection(std::move(next)), class_(cls) {}

// The base digest steps do nothing; subclasses override them and call back up.
void THash::ResetDigest() {}

void THash::UpdateDigest(const void*, std::int64_t) {}

// THash_CRC32 complements its state before calling this, so a next protection scrambles the final
// CRC.
void THash::FinishDigest() {
  // A next protection scrambles the finished digest in place.
  if (auto next = NextProtection()) next->TransformBuffer(DigestBytes(), DigestLength(), taScramble);
}

void THash::BeginTransform(TransformAction action) {
  ResetDigest();
  // For a wipe, the freshly reset digest is overwritten from a time-seeded scramble, so the bytes
  // later written over the data do not start from the reset state.
  if (action == taWipe) RandomScramble(TimeSeed(), DigestBytes(), DigestLength());
  TProtection::BeginTransform(action);
}

void THash::EndTransform(TransformAction action) {
  // The base class ends first. A calc run then finishes the digest so it can be read, and every
  // other action resets it.
  TProtection::EndTransform(action);
  if (action == taCalc)
    FinishDigest();
  else
    ResetDigest();
}

void THash::TransformChunk(std::uint8_t* data, std::int64_t length, TransformAction action) {
  // ownWork does nothing when hasAction rejects the action, when data is null, or when the length
  // or digest length is not positive.
  auto ownWork = [&] {
    const std::int64_t dl = DigestLength();
    if (!hasAction(action) || !data || length <= 0 || dl <= 0) return;
    // taCalc only folds the data into the digest and leaves the buffer untouched; the digest is
    // finished later in EndTransform.
    if (action == taCalc) {
      UpdateDigest(data, length);
      return;
    }
    // Other actions walk the buffer in digest-sized pieces: with a 4-byte digest and length 10,
    // the pieces are 4, 4 and 2 bytes, and the last copy or XOR is cut to 2.
    for (std::int64_t pos = 0; pos < length; pos += dl) {
      const std::int64_t piece = std::min(dl, length - pos);
      // Scramble and wipe hash each piece, finish, and overwrite the piece with the leading digest
      // bytes, so the buffer ends up holding digest bytes instead of the data.
      if (action == taScramble || action == taWipe) {
        UpdateDigest(data + pos, piece);
        FinishDigest();
        std::memcpy(data + pos, DigestBytes(), static_cast<std::size_t>(piece));
      } else {
        // Encode and decode instead hash the digest over itself and XOR the result into the piece.
        // This keystream depends only on the starting digest, so the same start reproduces the
        // same bytes and a second XOR restores the data.
        UpdateDigest(DigestBytes(), dl);
        FinishDigest();
        XorBytes(data + pos, DigestBytes(), piece, data + pos);
      }
    }
  };
  // The order is mirrored: decode does this hash's own work before the base step, while every
  // other action does it after.
  if (action == taDecode) {
    if (!data) return;
    ownWork();
    TProtection::TransformChunk(data, length, action);
  } else {
    TProtection::TransformChunk(data, length, action);
    ownWork();
  }
}

// ---------------------------------------------------------------- checksums

THashClass THash_XOR32::classRef() { return &kXOR32; }

// Zeroes the state so the digest bytes do not remain in released memory.
THash_XOR32::~THash_XOR32() { std::memset(digest_, 0, sizeof digest_); }

// Reads the four digest bytes little-endian: {0x01,0x02,0x03,0x04} gives 0x04030201.
std::uint32_t THash_XOR32::state() const {
  return static_cast<std::uint32_t>(digest_[0]) | static_cast<std::uint32_t>(digest_[1]) << 8 |
         static_cast<std::uint32_t>(digest_[2]) << 16 | static_cast<std::uint32_t>(digest_[3]) << 24;
}

void THash_XOR32::setState(std::uint32_t s) {
  for (int i = 0; i < 4; ++i) digest_[i] = static_cast<std::uint8_t>(s >> (8 * i));
}

void THash_XOR32::ResetDigest() {
  setState(0);
  THash::ResetDigest();
}

void THash_XOR32::UpdateDigest(const void* data, std::int64_t length) {
  if (!data || length <= 0) return;
  // Works on a copy of the state: data may be the digest bytes themselves.
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t s = state();
  std::int64_t i = 0;
  // An odd length folds the first byte in unrotated, so the rest come in whole pairs. For bytes a,
  // b, c the state is XORed with a, then rotated left by 5 and XORed with b | c << 8.
  if (length % 2 != 0) s ^= p[i++];
  for (; i + 1 < length; i += 2) {
    s = RotateLeft32(s, 5);
    s ^= static_cast<std::uint32_t>(p[i]) | static_cast<std::uint32_t>(p[i + 1]) << 8;
  }
  setState(s);
}

THashClass THash_CRC32::classRef() { return &kCRC32; }

void THash_CRC32::ResetDigest() {
  // CRC-32 starts from all ones and is complemented at the finish, the usual CRC-32 conditioning;
  // in between, Crc32Update works on the same four-byte state.
  setState(0xFFFFFFFFu);
  THash::ResetDigest();
}

void THash_CRC32::UpdateDigest(const void* data, std::int64_t length) { setState(Crc32Update(state(), data, length)); }

void THash_CRC32::FinishDigest() {
  // The complement comes before THash::FinishDigest, so a next protection scrambles the final
  // value, not the running register.
  setState(~state());
  THash::FinishDigest();
}

// ---------------------------------------------------------------- registry

std::string DigestText(THashClass cls, std::string_view text, std::shared_ptr<TProtection> next, int formatId) {
  // Uses a fresh object and calls the three digest steps directly, bypassing the transform hooks.
  // Only FinishDigest's scramble by the next protection applies, and exactly DigestLength bytes
  // are encoded.
  std::shared_ptr<THash> h = createHash(cls, std::move(next));
  h->ResetDigest();
  h->UpdateDigest(text.data(), static_cast<std::int64_t>(text.size()));
  h->FinishDigest();
  return EncodeFormattedText(
      std::string_view(reinterpret_cast<const char*>(h->DigestBytes()), static_cast<std::size_t>(h->DigestLength())),
      formatId);
}

const THashRegistry& hashRegistry() { return mutableHashRegistry(); }

bool AddHashClass(THashClass cls, std::string_view name, std::string_view description) {
  return mutableHashRegistry().add(cls, name, description);
}

THashClass FindHashClass(std::string_view text) { return mutableHashRegistry().find(text); }

std::string HashDisplayName(THashClass cls) { return mutableHashRegistry().DisplayName(cls); }

// The class that createHash and the hash manager use when none is chosen.
THashClass FallbackHashClass() { return &kRipeMD256; }

}  // namespace qzcrypt
