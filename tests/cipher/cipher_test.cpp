/*
 * Tests the Blowfish TCipher against published vectors and against the reference implementation in
 * tests/cipher/reference.h. Keying is tested both with raw keys through Init and with passphrases
 * through InitKey and the CRC32 hash. Every chaining mode is checked for round trips and against
 * the reference definitions. String and buffer transforms and the cipher registry are covered too.
 * The helpers key a fresh cipher and run ChainEncode or ChainDecode in place, so the chain moves
 * on with each call until ResetChain.
 */
#include <gtest/gtest.h>

#include "cipher/cipher.h"
#include "tests/cipher/reference.h"

using namespace qzcrypt;

namespace {

// Eight 0xFF bytes. Keying without an IV encrypts these to get the starting IV.
const std::string kFF(8, '\xFF');

// Copies the eight bytes behind iv() or chain() so they can be compared as strings.
std::string block(const std::uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 8); }

// Defaults to cmCTS, the mode most of these tests compare against.
std::shared_ptr<TCipher> blowfishWithKey(const std::string& key, TCipherMode mode = cmCTS) {
  auto c = TCipher::Create(TCipher_Blowfish::classRef());
  c->Init(key.data(), static_cast<int>(key.size()));
  c->setMode(mode);
  return c;
}

// Takes the data by value, transforms it in place and returns it. The cipher's chain advances, so
// a second call continues from where the first ended.
std::string encode(TCipher& c, std::string data) {
  c.ChainEncode(data.data(), data.data(), static_cast<std::int64_t>(data.size()));
  return data;
}

std::string decode(TCipher& c, std::string data) {
  c.ChainDecode(data.data(), data.data(), static_cast<std::int64_t>(data.size()));
  return data;
}

}  // namespace

// ---------------------------------------------------------------- Blowfish block function

TEST(Blowfish, PublishedVectors) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const std::vector<Vector> vectors = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      // Variable key lengths; 4 bytes is the length the stored settings use.
      {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
      {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
      {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
      {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"},
      {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
  };
  // Each vector is encrypted with TCipher and with the reference, so a wrong vector fails twice.
  // The cipher text left in `block` is then decrypted back to the plain text.
  for (const auto& v : vectors) {
    const std::string key = ref::fromHex(v.key);
    auto c = blowfishWithKey(key);
    std::string block = ref::fromHex(v.plain);
    c->EncryptBlock(ref::u8(block));
    EXPECT_EQ(ref::toHex(block), v.cipher) << v.key;
    EXPECT_EQ(ref::toHex(ref::Blowfish(key).encrypt(ref::fromHex(v.plain))), v.cipher) << "reference " << v.key;
    c->DecryptBlock(ref::u8(block));
    EXPECT_EQ(ref::toHex(block), v.plain) << v.key;
  }
  // Text keys and blocks.
  auto c = blowfishWithKey("abcdefghijklmnopqrstuvwxyz");
  std::string block = "BLOWFISH";
  c->EncryptBlock(ref::u8(block));
  EXPECT_EQ(ref::toHex(block), "324ED0FEF413A203");
  c = blowfishWithKey("Who is John Galt?");
  block = ref::fromHex("FEDCBA9876543210");
  c->EncryptBlock(ref::u8(block));
  EXPECT_EQ(ref::toHex(block), "CC91732B8022F684");
}

TEST(Blowfish, AgreesWithOpenSslForEveryKeyLength) {
  // Covers every key length from 1 to 56 bytes. The seed depends on the length, so each length
  // gets its own key and blocks.
  for (int len = 1; len <= 56; ++len) {
    const std::string key = ref::randomBytes(static_cast<std::size_t>(len), 100u + len);
    auto c = blowfishWithKey(key);
    const ref::Blowfish bf(key);
    for (unsigned n = 0; n < 4; ++n) {
      std::string block = ref::randomBytes(8, 1000u * len + n);
      const std::string expected = bf.encrypt(block);
      c->EncryptBlock(ref::u8(block));
      ASSERT_EQ(ref::toHex(block), ref::toHex(expected)) << "key length " << len;
    }
  }
}

// A 60-byte key keys the cipher exactly like its first 56 bytes. The reference differs because it
// reads more of the key.
TEST(Blowfish, KeysAreCutAt56Bytes) {
  const std::string key = ref::randomBytes(60, 9);
  auto longKey = blowfishWithKey(key);
  auto cut = blowfishWithKey(key.substr(0, 56));
  std::string a = "8 bytes!", b = a;
  longKey->EncryptBlock(ref::u8(a));
  cut->EncryptBlock(ref::u8(b));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, ref::Blowfish(key).encrypt("8 bytes!"));  // OpenSSL reads up to 72 bytes
}

TEST(Blowfish, KeyOfNoBytesIsAClearError) {
  auto c = blowfishWithKey("good key");
  // Both a zero and a negative length are refused with errInvalidKey. Each failed Init also drops
  // the key that was there before.
  for (int len : {0, -1}) {
    try {
      c->Init("x", len);
      FAIL() << len;
    } catch (const ECipherException& e) {
      EXPECT_EQ(e.errorCode(), errInvalidKey);
      EXPECT_STREQ(e.what(), "TCipher_Blowfish needs a key of at least one byte.");
    }
    EXPECT_FALSE(c->initialized());  // the old key is gone, nothing half-keyed stays
  }
  // A null key pointer is refused even with a positive length.
  EXPECT_THROW(c->Init(nullptr, 8), ECipherException);
}

// Without an IV, both iv() and chain() start at E(kFF). An explicit 8-byte IV is taken as it is. A
// 3-byte IV is refused with errInvalidIV.
TEST(Blowfish, InitWithoutIvStartsFromTheEncryptionOfFFBytes) {
  const std::string key = ref::fromHex("F0E1D2C3");
  auto c = blowfishWithKey(key);
  const std::string expected = ref::Blowfish(key).encrypt(kFF);
  EXPECT_EQ(block(c->iv()), expected);
  EXPECT_EQ(block(c->chain()), expected);
  const std::string iv = "initvect";
  c->Init(key.data(), 4, std::span(ref::u8(iv), 8));
  EXPECT_EQ(block(c->iv()), iv);
  EXPECT_EQ(block(c->chain()), iv);
  const std::string shortIv = "abc";
  try {
    c->Init(key.data(), 4, std::span(ref::u8(shortIv), 3));
    FAIL();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.errorCode(), errInvalidIV);
  }
}

// ---------------------------------------------------------------- keying

TEST(CipherKeying, InitKeyUsesTheCrc32DigestAsKey) {
  auto c = TCipher::Create(TCipher_Blowfish::classRef());
  // InitKey hashes the passphrase with the keying hash class, and the 4-byte CRC32 digest becomes
  // the Blowfish key.
  c->SetKeyingHashClass(THash_CRC32::classRef());
  c->InitKey("Amber Quill Over Harbor");
  // Pins the reference digest itself, so the checks below rest on known key bytes.
  EXPECT_EQ(ref::crc32LE("Amber Quill Over Harbor"), ref::bytes({0x64, 0xF9, 0x46, 0xE0}));
  const ref::Blowfish bf(ref::crc32LE("Amber Quill Over Harbor"));
  EXPECT_EQ(ref::toHex(block(c->iv())), "423EC7514AA94263");
  EXPECT_EQ(block(c->iv()), bf.encrypt(kFF));
  EXPECT_EQ(block(c->chain()), block(c->iv()));
  // The plain digest does not stay in the hash object.
  const std::string left(reinterpret_cast<const char*>(c->KeyingHash()->DigestBytes()), 4);
  EXPECT_NE(left, ref::crc32LE("Amber Quill Over Harbor"));
  // 13 bytes from the IV under this key: one block and a 5-byte tail.
  std::string bytes;
  for (int i = 0; i < 13; ++i) bytes.push_back(static_cast<char>(i));
  EXPECT_EQ(ref::toHex(encode(*c, bytes)), "1E25926DE6DF780B67E2D76765");
}

TEST(CipherKeying, FallbackHashIsNotBuiltAndSaysSo) {
  auto c = TCipher::Create(TCipher_Blowfish::classRef());
  // A new cipher's keying hash is the fallback class, which is not built. InitKey therefore throws
  // EProtection and leaves the cipher unkeyed.
  EXPECT_EQ(c->keyingHashClass(), FallbackHashClass());
  try {
    c->InitKey("phrase");
    FAIL();
  } catch (const EProtection& e) {
    EXPECT_STREQ(e.what(), "THash_RipeMD256 is not implemented.");
  }
  EXPECT_FALSE(c->initialized());
}

// Every transform entry point refuses an unkeyed cipher before touching the data, which stays as
// it was.
TEST(CipherKeying, UnkeyedUseRaisesAndLeavesDataAlone) {
  auto c = TCipher::Create(TCipher_Blowfish::classRef());
  std::string data = "plain text";
  try {
    c->ChainEncode(data.data(), data.data(), 10);
    FAIL();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.errorCode(), errNotInitialized);
    EXPECT_STREQ(e.what(), "TCipher_Blowfish is not initialized call Init() or InitKey() before.");
  }
  EXPECT_THROW(c->ChainDecode(data.data(), data.data(), 10), ECipherException);
  EXPECT_THROW(c->TransformBuffer(data.data(), 10, taEncode), ECipherException);
  EXPECT_THROW(c->TransformString("QUJD", taDecode), ECipherException);
  EXPECT_EQ(data, "plain text");
}

// ---------------------------------------------------------------- chaining modes

namespace {

// All eight modes. The three MAC modes only advance the chain and write no output.
const std::vector<TCipherMode> kAllModes = {cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC};
bool isMac(TCipherMode m) { return m == cmCTSMAC || m == cmCBCMAC || m == cmCFBMAC; }

}  // namespace

TEST(ChainingModes, EveryModeRoundTripsOnEveryLength) {
  for (TCipherMode mode : kAllModes) {
    // The lengths cover empty input, less than a block, exactly one block, one block plus a byte,
    // and 4097 (512 blocks plus one byte).
    for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 4097u}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " length " << len);
      auto c = blowfishWithKey("mode key", mode);
      // The seed mixes length and mode, so each case gets different data.
      const std::string plain = ref::randomBytes(len, static_cast<unsigned>(len * 10 + mode));
      const std::string startChain = block(c->chain());

      // Separate buffers.
      std::string out(len, '\x77');
      c->ChainEncode(plain.data(), out.data(), static_cast<std::int64_t>(len));
      const std::string chainAfterEncode = block(c->chain());
      // MAC modes must leave the output buffer untouched. Other modes must change at least the
      // first whole block.
      if (isMac(mode)) {
        EXPECT_EQ(out, std::string(len, '\x77'));  // MAC modes write nothing
      } else if (len >= 8) {
        EXPECT_NE(out.substr(0, 8), plain.substr(0, 8));
      }
      // Zero bytes must not move the chain.
      if (len == 0) {
        EXPECT_EQ(chainAfterEncode, startChain);
      }

      // In place gives the same.
      c->ResetChain();
      EXPECT_EQ(encode(*c, plain), isMac(mode) ? plain : out);
      EXPECT_EQ(block(c->chain()), chainAfterEncode);

      // Decoding from the same chain restores the data and ends on the same chain.
      c->ResetChain();
      // MAC modes produce no cipher text, so the plain text itself is decoded. Decoding must
      // return the plain text and end on the same chain as encoding.
      const std::string back = decode(*c, isMac(mode) ? plain : out);
      EXPECT_EQ(back, plain);
      EXPECT_EQ(block(c->chain()), chainAfterEncode);
    }
  }
}

TEST(ChainingModes, WholeBlocksMatchOpenSsl) {
  // The key is the CRC32 digest, and the IV is E(kFF), matching what keying without an IV sets.
  const std::string key = ref::crc32LE("Amber Quill Over Harbor");
  const ref::Blowfish bf(key);
  const std::string iv = bf.encrypt(kFF);
  const std::string plain = ref::randomBytes(64, 31);

  auto ecb = blowfishWithKey(key, cmECB);
  std::string expected;
  // The ECB reference encrypts each 8-byte block on its own.
  for (std::size_t i = 0; i < plain.size(); i += 8) expected += bf.encrypt(plain.substr(i, 8));
  EXPECT_EQ(ref::toHex(encode(*ecb, plain)), ref::toHex(expected));

  auto cbc = blowfishWithKey(key, cmCBC);
  const std::string cbcOut = ref::cbcEncode(bf, iv, plain);
  EXPECT_EQ(ref::toHex(encode(*cbc, plain)), ref::toHex(cbcOut));
  // After CBC over 64 bytes, the chain holds the last cipher block, bytes 56..63.
  EXPECT_EQ(block(cbc->chain()), cbcOut.substr(56));

  // CBC-MAC over whole blocks is the last CBC block.
  auto mac = blowfishWithKey(key, cmCBCMAC);
  encode(*mac, plain);
  EXPECT_EQ(block(mac->chain()), cbcOut.substr(56));
}

TEST(ChainingModes, PartialBlocksAndByteModesMatchTheirDefinitions) {
  const std::string key = ref::fromHex("F0E1D2C3");
  const ref::Blowfish bf(key);
  const std::string iv = bf.encrypt(kFF);
  // Lengths 1 and 5 fall below one block, 8 and 16 are whole blocks, and 13 and 4099 leave tails.
  for (std::size_t len : {1u, 5u, 8u, 13u, 16u, 4099u}) {
    SCOPED_TRACE(len);
    const std::string plain = ref::randomBytes(len, static_cast<unsigned>(len));
    auto cts = blowfishWithKey(key, cmCTS);
    EXPECT_EQ(ref::toHex(encode(*cts, plain)), ref::toHex(ref::ctsEncode(bf, iv, plain)));
    cts->ResetChain();
    // Treats the plain bytes as cipher text and compares against the reference CTS decoding of the
    // same bytes.
    EXPECT_EQ(ref::toHex(decode(*cts, plain)), ref::toHex(ref::ctsDecode(bf, iv, plain)));

    auto cfb = blowfishWithKey(key, cmCFB);
    // CFB and OFB are compared with the reference's byte-wise variants.
    EXPECT_EQ(ref::toHex(encode(*cfb, plain)), ref::toHex(ref::cfb8Encode(bf, iv, plain)));
    auto ofb = blowfishWithKey(key, cmOFB);
    EXPECT_EQ(ref::toHex(encode(*ofb, plain)), ref::toHex(ref::ofb8(bf, iv, plain)));

    // CBC: standard on whole blocks, the tail xor-ed with E(last block).
    auto cbc = blowfishWithKey(key, cmCBC);
    // `whole` is len rounded down to a multiple of 8. For 13 that is 8 with a 5-byte tail. For 5
    // it is 0, so the tail is xor-ed with E(iv).
    const std::size_t whole = len - len % 8;
    const std::string cbcWhole = ref::cbcEncode(bf, iv, plain.substr(0, whole));
    const std::string last = whole ? cbcWhole.substr(whole - 8) : iv;
    // Only the first len - whole bytes of E(last) are used on the tail.
    const std::string tail = ref::xorBytes(plain.substr(whole), bf.encrypt(last).substr(0, len - whole));
    EXPECT_EQ(ref::toHex(encode(*cbc, plain)), ref::toHex(cbcWhole + tail));
  }
}

TEST(ChainingModes, MacModesChainLikeTheirCipherModes) {
  const std::string plain = ref::randomBytes(40, 8);
  // Each MAC mode must end on the same chain as its cipher mode over the same 40 bytes.
  for (auto [mac, mode] : std::vector<std::pair<TCipherMode, TCipherMode>>{{cmCTSMAC, cmCTS}, {cmCFBMAC, cmCFB}}) {
    auto a = blowfishWithKey("k", mac);
    auto b = blowfishWithKey("k", mode);
    encode(*a, plain);
    encode(*b, plain);
    EXPECT_EQ(block(a->chain()), block(b->chain())) << int(mac);
  }
}

TEST(ChainingModes, MacDependsOnTheLastPartialBlock) {
  for (TCipherMode mode : {cmCTSMAC, cmCBCMAC}) {
    // Each call keys a fresh cipher, so every MAC starts from the IV.
    auto macOf = [&](const std::string& data) {
      auto c = blowfishWithKey("mac key", mode);
      encode(*c, data);
      return block(c->chain());
    };
    // The pairs differ only in the last partial block: its last byte, an extra trailing zero, or
    // an extra 0x80 after a whole block. Each pair must give different MACs.
    EXPECT_NE(macOf("12345678A"), macOf("12345678B")) << int(mode);
    EXPECT_NE(macOf(std::string("12345678\0", 9)), macOf(std::string("12345678\0\0", 10))) << int(mode);
    EXPECT_NE(macOf("12345678"), macOf(std::string("12345678\x80", 9))) << int(mode);
  }
}

// A mode change applies from the next call. After ResetChain, switching back to CTS reproduces the
// first output exactly.
TEST(ChainingModes, ModeCanChangeBetweenCalls) {
  auto c = blowfishWithKey("k", cmCTS);
  const std::string plain = ref::randomBytes(16, 2);
  const std::string cts = encode(*c, plain);
  c->ResetChain();
  c->setMode(cmCBC);
  EXPECT_NE(encode(*c, plain), cts);
  c->ResetChain();
  c->setMode(cmCTS);
  EXPECT_EQ(encode(*c, plain), cts);
}

// ---------------------------------------------------------------- transforms

TEST(CipherTransforms, StringsStartAndEndAtTheIv) {
  auto c = TCipher::Create(TCipher_Blowfish::classRef());
  c->SetKeyingHashClass(THash_CRC32::classRef());
  c->InitKey("Amber Quill Over Harbor");
  // TransformString encodes the text and formats the result as text. Afterwards the chain is back
  // at the IV.
  const std::string text = c->TransformString("english.lng", taEncode);
  EXPECT_EQ(text, "bv1WLGnJ07cDGIA=");
  EXPECT_EQ(block(c->chain()), block(c->iv()));
  EXPECT_EQ(c->TransformString(text, taDecode), "english.lng");
  // Decoding twice gives the same text, because each call starts from the IV.
  EXPECT_EQ(c->TransformString(text, taDecode), "english.lng");
  // Format id 16 is passed for both the encode and the decode.
  EXPECT_EQ(c->TransformString(c->TransformString("hex too", taEncode, 16), taDecode, 16), "hex too");
}

TEST(CipherTransforms, CalcKeepsTheChainRunning) {
  // Two taCalc calls of 16 bytes must chain exactly like one 32-byte encode.
  auto a = blowfishWithKey("k", cmCBCMAC);
  auto b = blowfishWithKey("k", cmCBCMAC);
  std::string first = ref::randomBytes(16, 1), second = ref::randomBytes(16, 2);
  a->TransformBuffer(first.data(), 16, taCalc);
  a->TransformBuffer(second.data(), 16, taCalc);
  encode(*b, first + second);
  EXPECT_EQ(block(a->chain()), block(b->chain()));
}

// ---------------------------------------------------------------- registry

TEST(CipherRegistry, FindAndDisplay) {
  struct Case {
    const char* text;
    const char* className;
  };
  // Both display texts and class names resolve. None of the DES spellings resolves to a class.
  const std::vector<Case> cases = {
      {"blowfish", "TCipher_Blowfish"},       {"TCipher_Blowfish", "TCipher_Blowfish"},
      {"TEA extended", "TCipher_TEAN"},       {"TCipher_SAFER_K40", "TCipher_SAFER_K40"},
      {"SAFER-SK128", "TCipher_SAFER_SK128"}, {"DES Single 8byte", nullptr},
      {"TCipher_1DES", nullptr},              {"1DES", nullptr},
  };
  for (const auto& c : cases) {
    TCipherClass cls = FindCipherClass(c.text);
    if (!c.className)
      EXPECT_EQ(cls, nullptr) << c.text;
    else
      EXPECT_STREQ(cls ? cls->className : "none", c.className) << c.text;
  }
  EXPECT_EQ(CipherDisplayName(TCipher_Blowfish::classRef()), "Blowfish");
  EXPECT_EQ(FallbackCipherClass(), TCipher_Blowfish::classRef());
  const auto& entries = cipherRegistry().entries();
  // The registry holds 17 entries in a fixed order, with texts of the form "name=comment".
  ASSERT_EQ(entries.size(), 17u);
  EXPECT_EQ(entries.front().text, "3Way=");
  EXPECT_EQ(entries.at(3).text, "IDEA=free for non-commercial");
  EXPECT_EQ(entries.back().text, "Twofish=");
}

TEST(CipherRegistry, UnbuiltClassesRaiseNamingThemselves) {
  try {
    // A listed but unbuilt class throws EProtection naming itself. Create(nullptr) falls back to
    // Blowfish.
    TCipher::Create(FindCipherClass("IDEA"));
    FAIL();
  } catch (const EProtection& e) {
    EXPECT_STREQ(e.what(), "TCipher_IDEA is not implemented.");
  }
  EXPECT_EQ(TCipher::Create(nullptr)->cipherClass(), TCipher_Blowfish::classRef());
}
