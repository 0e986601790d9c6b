/*
 * Checks the hash classes against independent references: CRC-32 digests against zlib, XOR-32
 * against hand-worked bytes, the calc, encode/decode and scramble transforms, a chained protection
 * hash, and the class registry's lookup, display names, replacement and construction. The
 * anonymous helpers drive one THash object through reset, update and finish, then read
 * DigestLength raw bytes, so each test compares byte strings, mostly through toHex so failures
 * print readable bytes. Registry tests share the global registry, and the replacement test puts
 * back the XOR-32 entry text it changes.
 */
#include <gtest/gtest.h>

#include "cipher/hash.h"
#include "tests/cipher/reference.h"

using namespace qzcrypt;

namespace {

// Copies DigestLength bytes from DigestBytes as they stand at the call, so it is only meaningful
// after FinishDigest or a transform has finished the digest.
std::string digest(THash& h) {
  return std::string(reinterpret_cast<const char*>(h.DigestBytes()), static_cast<std::size_t>(h.DigestLength()));
}

// Resets first so one object can serve many cases; an empty piece list still finishes, giving the
// digest of no data.
std::string digestOfPieces(THash& h, const std::vector<std::string>& pieces) {
  h.ResetDigest();
  for (const auto& p : pieces) h.UpdateDigest(p.data(), static_cast<std::int64_t>(p.size()));
  h.FinishDigest();
  return digest(h);
}

}  // namespace

TEST(Crc32Hash, DigestIsZlibsCrc32LeastSignificantByteFirst) {
  THash_CRC32 h;
  // Empty, one byte, the common check string and 1 MiB of seeded random bytes; the size goes into
  // any failure message.
  for (const std::string& data : {std::string(), std::string("a"), std::string("123456789"), ref::randomBytes(1 << 20, 1)}) {
    EXPECT_EQ(ref::toHex(digestOfPieces(h, {data})), ref::toHex(ref::crc32LE(data))) << data.size();
  }
  // A fixed value, so a reference that agreed by mistake would still fail here.
  EXPECT_EQ(ref::toHex(digestOfPieces(h, {"123456789"})), "2639F4CB");
  // No data leaves the CRC at zero.
  EXPECT_EQ(digestOfPieces(h, {}), ref::bytes({0, 0, 0, 0}));
  // Pieces of any length give the digest of the whole.
  const std::string data = ref::randomBytes(1001, 2);
  // Pieces of 1, 500, 3 and 497 bytes put boundaries at offsets 1, 501 and 504.
  EXPECT_EQ(digestOfPieces(h, {data.substr(0, 1), data.substr(1, 500), data.substr(501, 3), data.substr(504)}),
            ref::crc32LE(data));
}

TEST(Xor32Hash, DigestTable) {
  struct Case {
    std::vector<std::string> pieces;
    std::string digest;
  };
  // Worked by hand: an odd piece's first byte is xor-ed in alone, the rest
  // goes in as little-endian 16-bit words after a rotation by 5.
  const std::vector<Case> cases = {
      {{"AB"}, ref::bytes({0x41, 0x42, 0, 0})},
      {{"ABC"}, ref::bytes({0x62, 0x4B, 0, 0})},
      {{"AB", "C"}, ref::bytes({0x02, 0x42, 0, 0})},  // differs from "ABC"
      {{"123456789"}, ref::bytes({0xF8, 0x0F, 0x5B, 0x1A})},
      {{}, ref::bytes({0, 0, 0, 0})},
  };
  // One object for all cases relies on digestOfPieces resetting between them.
  THash_XOR32 h;
  for (const auto& c : cases) EXPECT_EQ(ref::toHex(digestOfPieces(h, c.pieces)), ref::toHex(c.digest));
}

TEST(HashTransforms, CalcFeedsTheDigest) {
  auto h = std::make_shared<THash_CRC32>();
  std::string data = ref::randomBytes(10000, 4);
  const std::string copy = data;
  // taCalc must leave the buffer as it was and leave the buffer's CRC as the digest.
  h->TransformBuffer(data.data(), static_cast<std::int64_t>(data.size()), taCalc);
  EXPECT_EQ(data, copy);
  EXPECT_EQ(digest(*h), ref::crc32LE(data));
  TMemoryStream s(data);
  // The stream over the same bytes gives the same digest again, so the stream calc starts afresh
  // instead of continuing from the buffer's digest; -1 reads to the end.
  h->TransformStream(&s, nullptr, -1, taCalc);  // two chunks and a rest
  EXPECT_EQ(digest(*h), ref::crc32LE(data));
}

TEST(HashTransforms, Crc32EncodeIsBytewiseNot) {
  // The digest is fed its own bytes, which always brings a CRC register to 0:
  // a wrong read of the digest while it is being updated shows here.
  auto h = std::make_shared<THash_CRC32>();
  std::string data = "ABCDEFGHIJ";
  // Each byte becomes its complement, e.g. 'A' 0x41 becomes 0xBE, and taDecode must restore it.
  h->TransformBuffer(data.data(), 10, taEncode);
  EXPECT_EQ(ref::toHex(data), "BEBDBCBBBAB9B8B7B6B5");
  h->TransformBuffer(data.data(), 10, taDecode);
  EXPECT_EQ(data, "ABCDEFGHIJ");
}

TEST(HashTransforms, ScrambleReplacesPiecesByRunningDigests) {
  auto h = std::make_shared<THash_CRC32>();
  std::string data = "ABCDEFGHIJ";
  h->TransformBuffer(data.data(), 10, taScramble);
  // Each piece continues from the finished digest before it.
  const std::uint32_t c1 = ref::crc32("ABCD");
  // zlib inverts its start value, so passing ~c1 starts the register at c1 itself, the finished
  // digest of "ABCD", not the running CRC.
  const auto c2 = static_cast<std::uint32_t>(::crc32(~c1 & 0xFFFFFFFFu, reinterpret_cast<const Bytef*>("EFGH"), 4));
  const auto c3 = static_cast<std::uint32_t>(::crc32(~c2 & 0xFFFFFFFFu, reinterpret_cast<const Bytef*>("IJ"), 2));
  auto le = [](std::uint32_t c, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(c >> (8 * i)));
    return s;
  };
  // Pieces are DigestLength (4) bytes; the 2-byte tail takes only the first two little-endian
  // bytes of its digest.
  EXPECT_EQ(ref::toHex(data), ref::toHex(le(c1, 4) + le(c2, 4) + le(c3, 2)));
  // Fixed hex pins the result independently of the le helper above.
  EXPECT_EQ(ref::toHex(data), "A52017DBFF9667B659DE");
}

TEST(HashTransforms, NextProtectionScramblesTheFinishedDigest) {
  auto inner = std::make_shared<THash_CRC32>();
  // outer gets inner as its protection, which is applied to outer's finished digest.
  auto outer = std::make_shared<THash_CRC32>(inner);
  outer->ResetDigest();
  outer->UpdateDigest("123456789", 9);
  outer->FinishDigest();
  std::string expected = ref::crc32LE("123456789");
  // Scrambling the plain CRC as one 4-byte piece should reproduce what outer left as its digest.
  inner->TransformBuffer(expected.data(), 4, taScramble);
  EXPECT_EQ(digest(*outer), expected);
}

TEST(HashRegistry, FindByNameOrShortClassName) {
  struct Case {
    const char* text;
    const char* className;  // nullptr: none
  };
  // A text matches a display name or a class name, with or without its prefix, case not mattering;
  // a cipher's name and the empty text find nothing.
  const std::vector<Case> cases = {
      {"CRC-32", "THash_CRC32"},
      {"crc32", "THash_CRC32"},
      {"THash_CRC32", "THash_CRC32"},
      {"XOR-32", "THash_XOR32"},
      {"Thash_CRC16_Standard", "Thash_CRC16_Standard"},
      {"ripe message digest 256", "THash_RipeMD256"},
      {"DES Single 8byte", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    THashClass cls = FindHashClass(c.text);
    if (!c.className)
      EXPECT_EQ(cls, nullptr) << c.text;
    else
      EXPECT_STREQ(cls ? cls->className : "none", c.className) << c.text;
  }
  // Compared by pointer: the lookup yields the class object itself.
  EXPECT_EQ(FindHashClass("CRC-32"), THash_CRC32::classRef());
}

TEST(HashRegistry, EntriesAndDisplayNames) {
  const auto& entries = hashRegistry().entries();
  // 28 built-in entries kept as "name=description" texts in registration order.
  ASSERT_EQ(entries.size(), 28u);
  EXPECT_EQ(entries.front().text, "Message Digest 4=Hash");
  EXPECT_EQ(entries.back().text, "CRC-32=Checksum");
  EXPECT_EQ(HashDisplayName(THash_CRC32::classRef()), "CRC-32");
  EXPECT_EQ(HashDisplayName(FallbackHashClass()), "Ripe Message Digest 256");
  // An unregistered class displays as its class name without the "THash_" prefix.
  static const THashClassInfo unregistered{"THash_Local", 8, nullptr};
  EXPECT_EQ(HashDisplayName(&unregistered), "Local");
}

TEST(HashRegistry, AddingAClassThatExistsReplacesItsTextInPlace) {
  // A blank name makes the entry use the short class name, giving "XOR32=Sum"; slot 24 is reused,
  // so the count stays 28.
  ASSERT_TRUE(AddHashClass(THash_XOR32::classRef(), "  ", "Sum"));
  EXPECT_EQ(hashRegistry().entries().at(24).text, "XOR32=Sum");
  EXPECT_EQ(hashRegistry().entries().size(), 28u);
  EXPECT_FALSE(AddHashClass(nullptr, "x", "y"));
  // Restores the entry, since the registry is global and FindByNameOrShortClassName looks up
  // "XOR-32".
  AddHashClass(THash_XOR32::classRef(), "XOR-32", "Checksum");
  EXPECT_EQ(hashRegistry().entries().at(24).text, "XOR-32=Checksum");
}

TEST(HashRegistry, UnbuiltClassesRaiseNamingThemselves) {
  // These are registered and found, but createHash throws EProtection whose text is the class name
  // plus " is not implemented.".
  for (const char* name : {"Message Digest 5", "Tiger"}) {
    THashClass cls = FindHashClass(name);
    ASSERT_NE(cls, nullptr);
    try {
      createHash(cls);
      FAIL() << name;
    } catch (const EProtection& e) {
      EXPECT_EQ(std::string(e.what()), std::string(cls->className) + " is not implemented.");
    }
  }
  EXPECT_NE(createHash(THash_CRC32::classRef()), nullptr);
}

TEST(HashRegistry, DigestTextCodesTheDigest) {
  // Format 16 gives hex; without it DigestText gives Base64 of the raw digest bytes.
  EXPECT_EQ(DigestText(THash_CRC32::classRef(), "123456789", nullptr, 16), "2639F4CB");
  EXPECT_EQ(DigestText(THash_CRC32::classRef(), "123456789"), ref::base64(ref::crc32LE("123456789")));
}
