/*
 * Checks that stored setting texts decode. A stored text is Base64 of a Blowfish cmCTS encryption
 * keyed by the CRC-32 of a pass phrase, and the expected texts are rebuilt by the zlib and OpenSSL
 * reference. Then checks TCipherManager and THashManager: when a key is needed, names and
 * descriptions, how the mode is passed on, what a change of class does, the link to a hash
 * manager, and exact class-name reading. Managers wires the pair as the application does: CRC-32
 * hashing, a cipher name that leaves Blowfish selected, the hash link, and cmCTS.
 */
#include <gtest/gtest.h>

#include "cipher/hcmngr.h"
#include "tests/cipher/reference.h"

using namespace qzcrypt;

namespace {

const std::string kPhrase = "Amber Quill Over Harbor";

// A stored setting text made without the code under test: zlib's CRC-32 as
// key, OpenSSL's Blowfish in the system's cmCTS from E(FF bytes), OpenSSL's
// Base64.
std::string referenceStoredText(std::string_view plain, std::string_view phrase) {
  // The key is the four CRC bytes least significant first; the initial feedback is E of eight 0xFF
  // bytes under that key.
  const ref::Blowfish bf(ref::crc32LE(phrase));
  return ref::base64(ref::ctsEncode(bf, bf.encrypt(std::string(8, '\xFF')), plain));
}

// The managers as the language component sets them up.
struct Managers {
  Managers() {
    hash->setAlgorithm("CRC-32");
    cipher.setAlgorithm("DES Single 8byte");
    cipher.setHashManager(hash);
    cipher.setMode(cmCTS);
  }
  // Held by shared_ptr because the cipher manager's link does not keep it alive, as
  // DestroyedHashManagerClearsTheLink shows by resetting it.
  std::shared_ptr<THashManager> hash = std::make_shared<THashManager>();
  TCipherManager cipher;
};

}  // namespace

// ---------------------------------------------------------------- the stored setting path

TEST(StoredSetting, DecodesKnownTexts) {
  struct Case {
    const char* stored;
    std::string plain;
  };
  // Lengths 11, 10, 12, 16, 1 and 0 cover block plus tail, whole blocks, tail only and empty; each
  // case is checked in both directions.
  const std::vector<Case> cases = {
      {"bv1WLGnJ07cDGIA=", "english.lng"},
      {"qGVl+tvkqr5Vmw==", "de.win.lng"},
      {"th7XPh9wy7L2Thsc", "francais.lng"},                // a block and a 4-byte tail
      {"+DFOLvOdeWiC0WRHGN2oXA==", "abcdefghijklmnop"},   // two whole blocks
      {"4Q==", "x"},                                       // tail only
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeStoredSetting(c.stored, kPhrase), c.plain) << c.stored;
    EXPECT_EQ(referenceStoredText(c.plain, kPhrase), c.stored) << c.plain;
  }
}

TEST(StoredSetting, DecodesWhatTheReferenceEncodes) {
  // Lengths on both sides of 8 and 4096, plus 9003; seeding with the length makes each input
  // reproducible.
  for (std::size_t len : {1u, 7u, 8u, 9u, 31u, 4095u, 4096u, 4097u, 9003u}) {
    const std::string plain = ref::randomBytes(len, static_cast<unsigned>(len));
    EXPECT_EQ(decodeStoredSetting(referenceStoredText(plain, kPhrase), kPhrase), plain) << len;
  }
  // Another pass phrase gives another key.
  EXPECT_EQ(decodeStoredSetting(referenceStoredText("other.lng", "another phrase"), "another phrase"), "other.lng");
  // The wrong phrase must not recover the text.
  EXPECT_NE(decodeStoredSetting(referenceStoredText("other.lng", "another phrase"), kPhrase), "other.lng");
}

TEST(StoredSetting, LineBreaksAroundTheTextChangeNothing) {
  // CR, LF and spaces in or around the Base64 text are skipped.
  for (const char* stored : {"bv1WLGnJ07cDGIA=\r\n", "bv1WLGnJ\r\n07cDGIA=", " bv1WLGnJ07cDGIA= "})
    EXPECT_EQ(decodeStoredSetting(stored, kPhrase), "english.lng") << stored;
}

TEST(StoredSetting, TextThatIsNotBase64IsRefused) {
  try {
    // '#' is outside the Base64 alphabet.
    decodeStoredSetting("ab#c", kPhrase);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "Input is not an valid MIME Base 64 Format.");
  }
}

// ---------------------------------------------------------------- cipher manager

TEST(CipherManager, DecodeNeedsAKeyExceptForEmptyText) {
  // A fresh manager has Blowfish without a key: empty text decodes to empty with no cipher use,
  // while other text throws errNotInitialized.
  TCipherManager m;
  EXPECT_EQ(m.DecodeString(""), "");
  try {
    m.DecodeString("bv1WLGnJ07cDGIA=");
    FAIL();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.errorCode(), errNotInitialized);
    EXPECT_STREQ(e.what(), "TCipher_Blowfish is not initialized call Init() or InitKey() before.");
  }
}

TEST(CipherManager, DecodingTwiceGivesTheSameBytes) {
  Managers m;
  m.cipher.SetKeyFromPassPhrase(kPhrase);
  // The same result twice shows that each DecodeString restarts from the initial feedback instead
  // of continuing the previous chain.
  EXPECT_EQ(m.cipher.DecodeString("th7XPh9wy7L2Thsc"), "francais.lng");
  EXPECT_EQ(m.cipher.DecodeString("th7XPh9wy7L2Thsc"), "francais.lng");
  EXPECT_EQ(m.cipher.DecodeString("4Q=="), "x");
}

TEST(CipherManager, NamesAndDescriptions) {
  Managers m;
  EXPECT_EQ(m.hash->Algorithm(), "CRC-32");
  EXPECT_EQ(m.hash->Description(), "Checksum, 32bit Digestsize");
  EXPECT_EQ(m.cipher.Algorithm(), "Blowfish");
  EXPECT_EQ(m.cipher.Description(), "448bit Key");
  // The description comes from the selected class; setDescription leaves it unchanged.
  m.cipher.setDescription("ignored");
  EXPECT_EQ(m.cipher.Description(), "448bit Key");

  THashManager fresh;
  // Nothing is written until a class is chosen; reading Algorithm and Description selects the
  // fallback class, which WriteHash then names.
  EXPECT_FALSE(fresh.WriteHash().has_value());
  EXPECT_EQ(fresh.Algorithm(), "Ripe Message Digest 256");
  EXPECT_EQ(fresh.Description(), "Hash, 256bit Digestsize");
  EXPECT_EQ(fresh.WriteHash(), "THash_RipeMD256");

  TCipherManager idea;
  idea.setAlgorithm("IDEA");
  EXPECT_EQ(idea.Description(), "free for non-commercial, 128bit Key");
}

TEST(CipherManager, ModeReachesTheObjectWhenSetBeforeOrAfter) {
  TCipherManager before;
  // A mode set before the object exists is applied when it is built; a mode set later reaches the
  // existing object.
  before.setMode(cmOFB);
  EXPECT_EQ(before.CipherObject()->Mode(), cmOFB);
  TCipherManager after;
  auto obj = after.CipherObject();
  EXPECT_EQ(obj->Mode(), cmCTS);
  after.setMode(cmOFB);
  EXPECT_EQ(obj->Mode(), cmOFB);
}

TEST(CipherManager, ChangingTheClassDropsTheObject) {
  TCipherManager m;
  // The weak_ptr shows when the manager releases its object without holding it alive here.
  std::weak_ptr<TCipher> first = m.CipherObject();
  m.setAlgorithm("Blowfish");  // same class: kept
  EXPECT_FALSE(first.expired());
  m.setAlgorithm("Twofish");
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(m.Algorithm(), "Twofish");
  // Twofish is registered but has no implementation; an unknown name clears the choice and
  // Blowfish comes back.
  EXPECT_THROW(m.CipherObject(), EProtection);  // registered, not built
  m.setAlgorithm("no such cipher");
  EXPECT_EQ(m.WriteCipher(), std::nullopt);
  EXPECT_EQ(m.Algorithm(), "Blowfish");
}

TEST(CipherManager, DestroyedHashManagerClearsTheLink) {
  Managers m;
  m.cipher.SetKeyFromPassPhrase(kPhrase);
  m.hash.reset();
  EXPECT_EQ(m.cipher.HashManager(), nullptr);
  // Keys again with the cipher's own keying hash, still CRC-32.
  m.cipher.SetKeyFromPassPhrase(kPhrase);
  EXPECT_EQ(m.cipher.DecodeString("bv1WLGnJ07cDGIA="), "english.lng");

  // A new manager without a hash manager would key with the fallback hash.
  TCipherManager alone;
  try {
    // With no hash manager the fallback class keys, and it has no implementation.
    alone.SetKeyFromPassPhrase(kPhrase);
    FAIL();
  } catch (const EProtection& e) {
    EXPECT_STREQ(e.what(), "THash_RipeMD256 is not implemented.");
  }
}

TEST(CipherManager, StoredClassNamesMatchExactly) {
  TCipherManager cipher;
  // Stored names must match a registered class name exactly, unlike FindHashClass.
  cipher.ReadCipher("TCipher_1DES");
  EXPECT_EQ(cipher.WriteCipher(), std::nullopt);
  EXPECT_EQ(cipher.Algorithm(), "Blowfish");
  cipher.ReadCipher("TCipher_Twofish");
  EXPECT_EQ(cipher.WriteCipher(), "TCipher_Twofish");

  THashManager hash;
  hash.ReadHash("thash_crc32");  // case matters here
  EXPECT_EQ(hash.WriteHash(), std::nullopt);
  hash.ReadHash("THash_CRC32");
  EXPECT_EQ(hash.WriteHash(), "THash_CRC32");
  EXPECT_EQ(hash.SelectedHashClass(), THash_CRC32::classRef());
}
