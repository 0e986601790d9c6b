/*
 * Tests the text codings and their registry, the byte routines, and the protection chain that
 * ciphers build on. Each coding is checked both ways, against standard encoder output and against
 * tables of decoding rules. Recorder counts the BeginTransform, TransformChunk and EndTransform
 * calls, so the tests can show that EndTransform runs even when a chunk throws. TransformFileTest
 * gives each test a fresh temporary folder holding a 9001-byte random file. It also gives a cipher
 * keyed from a passphrase and a reference encoding to compare results with.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cipher/cipher.h"
#include "cipher/cryptutil.h"
#include "tests/cipher/reference.h"

using namespace qzcrypt;
namespace fs = std::filesystem;

namespace {

// An input and the output it must give.
struct Case {
  std::string input;
  std::string expected;
};

// Shortens the decoding calls to the format id and the text.
std::string decode(std::string_view text, int id) { return DecodeFormattedText(text, id); }

}  // namespace

// ---------------------------------------------------------------- MIME Base 64

TEST(Mime64, EncodesLikeStandardBase64WithoutLineBreaks) {
  // RFC 4648 section 10, then coreutils base64 output.
  const std::vector<Case> cases = {
      {"f", "Zg=="},       {"fo", "Zm8="},          {"foo", "Zm9v"},     {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"ABC", "QUJD"},     {ref::bytes({0, 1, 0xFE, 0xFF}), "AAH+/w=="},
  };
  // Each case is checked both ways: encoding gives the text, and decoding the text gives the input
  // back.
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeFormattedText(c.input, -1), c.expected) << c.expected;
    EXPECT_EQ(decode(c.expected, -1), c.input) << c.expected;
  }
  // Long binary data: one line, as OpenSSL's block encoder writes it.
  const std::string data = ref::randomBytes(3000, 7);
  // 3000 bytes encode to exactly 4000 characters with no padding and no line breaks.
  const std::string text = EncodeFormattedText(data, DefaultFormatId);
  EXPECT_EQ(text, ref::base64(data));
  EXPECT_EQ(decode(text, DefaultFormatId), data);
}

TEST(Mime64, DecodingTable) {
  // The rules: missing padding is accepted, a single leftover character yields nothing, separators
  // are skipped, and every group of four decodes on its own.
  const std::vector<Case> cases = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QUJ", "AB"},  // missing padding is accepted
      {"Q", ""},
      // Separators count for nothing (wrapped text decodes like one line).
      {"QUJD\r\n", "ABC"},
      {"QUJ\r\n", "AB"},
      {"Zm9v\nYmFy", "foobar"},
      {"QU JD", "ABC"},
      {"(Zm9v)[YmFy]", "foobar"},
      // Each group of four stands alone, so joined texts decode in full.
      {"QQ==QUJD", "AABC"},
      // "-" and "_" are separators, not the URL-safe digits.
      {"-_-_", ""},
      {"Zm-9v", "foo"},
  };
  // The input is printed as hex because some inputs hold control characters.
  for (const auto& c : cases) EXPECT_EQ(decode(c.input, -1), c.expected) << ref::toHex(c.input);
}

TEST(Mime64, WrappedTextDecodesLikeOneLine) {
  const std::string data = ref::randomBytes(500, 3);
  const std::string line = ref::base64(data);
  std::string wrapped;
  // Wraps the text into 76-character lines ended by CRLF.
  for (std::size_t i = 0; i < line.size(); i += 76) wrapped += line.substr(i, 76) + "\r\n";
  EXPECT_EQ(decode(wrapped, -1), data);
}

TEST(Mime64, RefusesCharactersOutsideItsTable) {
  // A "#", a control character and non-ASCII bytes are each refused with the same EStringFormat
  // message.
  for (const std::string text : {"QU#D", "QUJD\x01", "\xC3\xA9QUJD"}) {
    try {
      decode(text, -1);
      FAIL() << "accepted " << ref::toHex(text);
    } catch (const EStringFormat& e) {
      EXPECT_STREQ(e.what(), "Input is not an valid MIME Base 64 Format.");
    }
  }
}

// ---------------------------------------------------------------- hexadecimal

TEST(HexFormat, DecodingTable) {
  struct HexCase {
    int id;
    std::string text;
    std::string bytes;
  };
  // Id 16 is upper-case hex and 1016 lower-case. In "0x1F" the "x" is skipped, leaving the digits
  // 0, 1 and F. That gives 0x01, and the odd F is dropped. In "0X1F" the "X" discards the 0 before
  // it, leaving 0x1F.
  const std::vector<HexCase> cases = {
      {16, "0A1b", ref::bytes({0x0A, 0x1B})},
      {16, "ABC", ref::bytes({0xAB})},  // an odd last half is dropped
      {16, "12$34", ref::bytes({0x34})},
      {16, "$12$34", ref::bytes({0x12, 0x34})},  // only the first "$" resets
      {16, "0X1F", ref::bytes({0x1F})},          // "X" marks a prefix like "$"
      {16, "0x1F", ref::bytes({0x01})},          // "x" is a separator
      {16, "(0a 1b)", ref::bytes({0x0A, 0x1B})},
      {1016, "0a1b", ref::bytes({0x0A, 0x1B})},
      {1016, "0A1B", ref::bytes({0x0A, 0x1B})},  // upper-case digits in the lower-case table
      {1016, "$0aff", ref::bytes({0x0A, 0xFF})},
  };
  for (const auto& c : cases) EXPECT_EQ(ref::toHex(decode(c.text, c.id)), ref::toHex(c.bytes)) << c.id << " " << c.text;
}

TEST(HexFormat, EncodesLikeBase16) {
  // basenc --base16, and the same lower-cased.
  EXPECT_EQ(EncodeFormattedText("foobar", 16), "666F6F626172");
  EXPECT_EQ(EncodeFormattedText("foobar", 1016), "666f6f626172");
  const std::string data = ref::randomBytes(256, 5);
  EXPECT_EQ(EncodeFormattedText(data, 16), ref::toHex(data));
  EXPECT_EQ(decode(EncodeFormattedText(data, 1016), 1016), data);
}

TEST(HexFormat, RefusesCharactersOutsideItsTable) {
  EXPECT_THROW(decode("0G", 16), EStringFormat);
  try {
    decode("zz", 1016);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "Input is not an valid Hexadecimal lowercase Format.");
  }
}

// ---------------------------------------------------------------- registry

TEST(StringFormats, RegistryAndIds) {
  // An unknown id such as 999 gives nullptr rather than raising.
  EXPECT_EQ(FindStringFormat(-1), TStringFormat_MIME64::classRef());
  EXPECT_EQ(FindStringFormat(16), TStringFormat_HEX::classRef());
  EXPECT_EQ(FindStringFormat(999), nullptr);
  std::vector<int> ids;
  for (auto* f : stringFormats()) ids.push_back(f->FormatId());
  // The registry keeps its formats in ascending id order.
  EXPECT_EQ(ids, (std::vector<int>{1, 16, 1016, 4196, 21845, 22616}));
  EXPECT_EQ(FindStringFormat(22616)->FormatName(), "XX Coding");
  EXPECT_EQ(FindStringFormat(1)->FormatName(), "copy Input to Output");
}

TEST(StringFormats, IdZeroGivesEmptyAndUnknownIdRaises) {
  // Id 0 gives empty text both ways. An empty input gives empty text even under an unknown id,
  // while a non-empty one raises.
  EXPECT_EQ(decode("QUJD", 0), "");
  EXPECT_EQ(EncodeFormattedText("ABC", 0), "");
  EXPECT_EQ(decode("", 999), "");
  try {
    decode("QUJD", 999);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "String Format \"999\" not exists.");
  }
  // Id 1 copies the input unchanged, embedded NULs included.
  EXPECT_EQ(decode(std::string("a\0b", 3), 1), std::string("a\0b", 3));
}

// Ids 21845 and 22616 are registered but raise EStringFormat when used.
TEST(StringFormats, UnbuiltCodingsSayWhatIsMissing) {
  try {
    EncodeFormattedText("abc", 21845);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "UU Coding is not implemented.");
  }
  EXPECT_THROW(decode("abc", 22616), EStringFormat);
}

TEST(StringFormats, AddingAnIdThatExistsReplacesItInPlace) {
  struct Hex2 : TStringFormat_HEX {
    std::string FormatName() const override { return "Other hex"; }
  };
  static const Hex2 other;
  // A null entry is skipped, and a format whose id already exists takes that entry's place without
  // growing the list.
  AddStringFormats({nullptr, &other});
  EXPECT_EQ(stringFormats().at(1), &other);
  EXPECT_EQ(stringFormats().size(), 6u);
  // Puts the built-in hex format back, because the registry is shared by all tests.
  AddStringFormats({TStringFormat_HEX::classRef()});
  EXPECT_EQ(stringFormats().at(1), TStringFormat_HEX::classRef());
}

// ---------------------------------------------------------------- byte routines

TEST(ByteRoutines, Crc32UpdateIsZlibsCrc32) {
  // Starting from 0xFFFFFFFF and inverting the result gives the standard CRC-32 for every length.
  for (std::size_t n : {0u, 1u, 9u, 4096u, 100003u}) {
    const std::string data = ref::randomBytes(n, static_cast<unsigned>(n));
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, data.data(), static_cast<std::int64_t>(n)) ^ 0xFFFFFFFFu, ref::crc32(data)) << n;
  }
  // A null buffer or a negative length returns the given CRC unchanged.
  EXPECT_EQ(Crc32Update(0x1234u, nullptr, 5), 0x1234u);
  EXPECT_EQ(Crc32Update(0x1234u, "x", -1), 0x1234u);
}

TEST(ByteRoutines, Crc16UpdateIsCrc16Arc) {
  EXPECT_EQ(Crc16Update(0, "123456789", 9), 0xBB3D);  // the published check value
}

TEST(ByteRoutines, RandomScramble) {
  std::string zeros(4, '\0');
  // Pins both the returned value and the scrambled bytes for known inputs. A null buffer returns
  // the seed unchanged.
  EXPECT_EQ(RandomScramble(0, zeros.data(), 4), 0x33DC589Cu);
  EXPECT_EQ(zeros, ref::bytes({0x00, 0x08, 0xDC, 0x33}));
  std::string abcd = "ABCD";
  EXPECT_EQ(RandomScramble(0x12345678u, abcd.data(), 4), 0x49900090u);
  EXPECT_EQ(abcd, ref::bytes({0xD1, 0x27, 0xCB, 0x49}));
  EXPECT_EQ(RandomScramble(77, nullptr, 4), 77u);
}

TEST(ByteRoutines, WordsAndBytes) {
  for (std::uint32_t w : {0u, 0x12345678u, 0xFF00FF00u, 0xDEADBEEFu}) {
    // The shift-based and native byte swaps must agree with each other and with the compiler
    // builtin.
    EXPECT_EQ(swapBytes32Shifts(w), swapBytes32Native(w));
    EXPECT_EQ(SwapBytes32(w), __builtin_bswap32(w));
  }
  std::uint32_t words[3] = {0x01020304u, 0x05060708u, 0x090A0B0Cu};
  SwapBytes32Array(words, words, 3);
  EXPECT_EQ(words[0], 0x04030201u);
  EXPECT_EQ(words[2], 0x0C0B0A09u);
  EXPECT_EQ(RotateLeft32(0x80000001u, 1), 0x00000003u);
  // A rotate count of 33 acts like 1, so 0x80000001 rotated right gives 0xC0000000.
  EXPECT_EQ(RotateRight32(0x80000001u, 33), 0xC0000000u);
  EXPECT_EQ(ReverseBits32(0x00000001u), 0x80000000u);
  EXPECT_EQ(ReverseBits32(0x12345678u), 0x1E6A2C48u);
  // Bytes compare as unsigned, so 0x01 sorts before 0xFF. Only the first n bytes count.
  EXPECT_LT(CompareBytes("\x01", "\xFF", 1), 0);
  EXPECT_EQ(CompareBytes("abc", "abd", 2), 0);
  std::string a = "abc";
  // Each byte is xor-ed with 1: "a" becomes "`", "b" becomes "c" and "c" becomes "b".
  XorBytes(a.data(), "\x01\x01\x01", 3, a.data());
  EXPECT_EQ(a, "`cb");
  // The part up to the first "_" is dropped. A name without "_" comes back whole.
  EXPECT_EQ(ShortClassName("TCipher_SAFER_K40"), "SAFER_K40");
  EXPECT_EQ(ShortClassName("TStringFormat"), "TStringFormat");
  EXPECT_GE(CpuLevel(), 3);
}

// ---------------------------------------------------------------- protection chain and transforms

namespace {

// Counts the transform calls it sees and throws from a chunk on request.
class Recorder : public TProtection {
 public:
  using TProtection::TProtection;
  std::string ClassName() const override { return "TRecorder"; }
  void BeginTransform(TransformAction a) override {
    ++begins;
    TProtection::BeginTransform(a);
  }
  void EndTransform(TransformAction a) override {
    ++ends;
    TProtection::EndTransform(a);
  }
  // Xor-ing with 0x5A twice restores the data. A throwAt of 0 never fires, since the count is at
  // least 1 when checked.
  void TransformChunk(std::uint8_t* d, std::int64_t n, TransformAction a) override {
    ++chunks;
    if (throwAt == chunks) throw EProtection("chunk failed");
    for (std::int64_t i = 0; i < n; ++i) d[i] ^= 0x5A;
    TProtection::TransformChunk(d, n, a);
  }
  int begins = 0, ends = 0, chunks = 0, throwAt = 0;
};

}  // namespace

TEST(Protection, RingsAreRefusedAndTheLinkStays) {
  auto a = std::make_shared<Recorder>();
  auto b = std::make_shared<Recorder>(a);
  auto c = std::make_shared<Recorder>(b);
  // Linking an object to itself, or a to c when c already leads back to a through b, is refused.
  // The old link stays in place.
  for (auto& [obj, link] : std::vector<std::pair<std::shared_ptr<Recorder>, std::shared_ptr<Recorder>>>{{a, a}, {a, c}}) {
    const auto before = obj->NextProtection();
    try {
      obj->SetNextProtection(link);
      FAIL();
    } catch (const EProtection& e) {
      EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
    }
    EXPECT_EQ(obj->NextProtection(), before);
  }
  // Once c's link is cut, a can link to c without closing a ring.
  c->SetNextProtection(nullptr);
  a->SetNextProtection(c);  // no longer a ring
  EXPECT_EQ(a->NextProtection(), c);
  a->SetNextProtection(nullptr);
}

TEST(Protection, ChainActsAsOne) {
  auto inner = std::make_shared<Recorder>();
  auto outer = std::make_shared<Recorder>(inner);
  std::string data = "hello";
  // Outer xors and hands the buffer on to inner, which xors again, so "hello" comes back
  // unchanged. Inner's begin and end each run once.
  outer->TransformBuffer(data.data(), 5, taEncode);
  EXPECT_EQ(data, "hello");  // both xor-ed
  EXPECT_EQ(inner->begins, 1);
  EXPECT_EQ(inner->ends, 1);
}

TEST(Protection, EndTransformRunsWhenAChunkFails) {
  auto r = std::make_shared<Recorder>();
  // With 9000 bytes, the first 4096-byte chunk is written back and the second chunk throws.
  // EndTransform still runs once.
  r->throwAt = 2;
  TMemoryStream s(std::string(9000, 'x'));
  EXPECT_THROW(r->TransformStream(&s, &s, -1, taEncode), EProtection);
  EXPECT_EQ(r->begins, 1);
  EXPECT_EQ(r->ends, 1);
  // The first chunk was written back, the rest is untouched.
  EXPECT_EQ(s.bytes().substr(0, 4096), std::string(4096, 'x' ^ 0x5A));
  EXPECT_EQ(s.bytes().substr(4096), std::string(9000 - 4096, 'x'));
  std::string buf = "ab";
  // throwAt is set from the running count, so the next chunk fails. The buffer path must also run
  // EndTransform.
  r->throwAt = r->chunks + 1;
  EXPECT_THROW(r->TransformBuffer(buf.data(), 2, taEncode), EProtection);
  EXPECT_EQ(r->ends, 2);
}

namespace {

std::shared_ptr<TCipher> keyedBlowfish(std::string_view passPhrase) {
  auto c = TCipher::Create(TCipher_Blowfish::classRef());
  c->SetKeyingHashClass(THash_CRC32::classRef());
  c->InitKey(passPhrase);
  return c;
}

}  // namespace

TEST(Protection, StreamRangeIsTransformedInPlace) {
  auto cipher = keyedBlowfish("stream key");
  const std::string original = ref::randomBytes(10000, 11);
  TMemoryStream s(original);
  s.setPosition(100);
  // Starting at position 100, 5003 bytes are encoded in place, since a null destination writes
  // back. Bytes before 100 and from 5103 on stay untouched.
  cipher->TransformStream(&s, nullptr, 5003, taEncode);  // 4096 + 907: a chunk and a tail
  const ref::Blowfish bf(ref::crc32LE("stream key"));
  const std::string iv = bf.encrypt(std::string(8, '\xFF'));
  EXPECT_EQ(s.bytes().substr(0, 100), original.substr(0, 100));
  EXPECT_EQ(ref::toHex(s.bytes().substr(100, 5003)), ref::toHex(ref::ctsEncode(bf, iv, original.substr(100, 5003))));
  EXPECT_EQ(s.bytes().substr(5103), original.substr(5103));
  // The chain is back at the IV, so decoding the range restores it.
  s.setPosition(100);
  // The encode ended with the chain back at the IV, so decoding the same range restores the
  // original bytes.
  cipher->TransformStream(&s, &s, 5003, taDecode);
  EXPECT_EQ(s.bytes(), original);
}

TEST(Protection, CalcReadsAndWritesNothing) {
  auto cipher = keyedBlowfish("calc key");
  TMemoryStream s(std::string(20, 'q'));
  const std::string before(cipher->chain(), cipher->chain() + 8);
  // A count of -1 runs to the end of the stream. taCalc only advances the chain.
  cipher->TransformStream(&s, &s, -1, taCalc);
  EXPECT_EQ(s.bytes(), std::string(20, 'q'));
  EXPECT_NE(std::string(cipher->chain(), cipher->chain() + 8), before);  // the chain is the result
}

TEST(Protection, EmptyTextNeedsNoKey) {
  auto unkeyed = TCipher::Create(TCipher_Blowfish::classRef());
  // Empty text returns empty text even without a key.
  EXPECT_EQ(unkeyed->TransformString("", taDecode), "");
  EXPECT_EQ(unkeyed->TransformString("", taEncode), "");
}

// ---------------------------------------------------------------- files

class TransformFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name, and any leftover folder is removed
    // first.
    dir = fs::temp_directory_path() / ("qz_cipher_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    data = ref::randomBytes(9001, 21);
    write(dir / "a.bin", data);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Opening the stream truncates the file before writing.
  static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The expected file contents: the whole file CTS-encoded under the CRC32 key, starting from the
  // IV E(kFF).
  std::string encoded() const {
    const ref::Blowfish bf(ref::crc32LE("file key"));
    return ref::ctsEncode(bf, bf.encrypt(std::string(8, '\xFF')), data);
  }
  fs::path dir;
  std::string data;
  std::shared_ptr<TCipher> cipher = keyedBlowfish("file key");
};

TEST_F(TransformFileTest, SeparateDestinationIsWrittenAndCut) {
  // The 20000-byte destination must be cut down to the 9001-byte result.
  write(dir / "b.bin", std::string(20000, 'z'));  // longer than the result
  cipher->TransformFile((dir / "a.bin").string(), (dir / "b.bin").string(), taEncode);
  EXPECT_EQ(read(dir / "a.bin"), data);
  EXPECT_EQ(read(dir / "b.bin"), encoded());
}

TEST_F(TransformFileTest, OtherNamesForTheSameFileTransformInPlace) {
  fs::create_hard_link(dir / "a.bin", dir / "hard.bin");
  fs::create_symlink(dir / "a.bin", dir / "sym.bin");
  // The same path, a path through ".", a hard link and a symlink all name the same file. Each must
  // be transformed in place, then decoded back.
  const std::vector<fs::path> aliases = {dir / "a.bin", dir / "." / "a.bin", dir / "hard.bin", dir / "sym.bin"};
  for (const auto& alias : aliases) {
    cipher->TransformFile((dir / "a.bin").string(), alias.string(), taEncode);
    EXPECT_EQ(read(dir / "a.bin"), encoded()) << alias;
    cipher->TransformFile(alias.string(), (dir / "a.bin").string(), taDecode);
    EXPECT_EQ(read(dir / "a.bin"), data) << alias;
  }
  // A destination of blanks means transform in place.
  cipher->TransformFile((dir / "a.bin").string(), "  ", taEncode);  // blank: in place
  EXPECT_EQ(read(dir / "a.bin"), encoded());
}

TEST_F(TransformFileTest, NamesThatDifferOnlyInCaseAreTwoFiles) {
  // A name that differs only in case is written as a separate file, leaving the source as it was.
  cipher->TransformFile((dir / "a.bin").string(), (dir / "A.bin").string(), taEncode);
  EXPECT_EQ(read(dir / "a.bin"), data);
  EXPECT_EQ(read(dir / "A.bin"), encoded());
}

TEST_F(TransformFileTest, MissingSourceRaisesAndCreatesNothing) {
  // A missing source raises EProtection before any destination is created.
  EXPECT_THROW(cipher->TransformFile((dir / "none.bin").string(), (dir / "out.bin").string(), taEncode), EProtection);
  EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

// An unkeyed cipher refuses the transform before the destination is opened:
// an existing destination keeps its bytes, a missing one is not created.
TEST_F(TransformFileTest, UnkeyedCipherLeavesTheDestinationAlone) {
  auto unkeyed = TCipher::Create(TCipher_Blowfish::classRef());
  write(dir / "kept.bin", "earlier result");
  EXPECT_THROW(unkeyed->TransformFile((dir / "a.bin").string(), (dir / "kept.bin").string(), taEncode),
               ECipherException);
  EXPECT_EQ(read(dir / "kept.bin"), "earlier result");
  EXPECT_THROW(unkeyed->TransformFile((dir / "a.bin").string(), (dir / "new.bin").string(), taDecode),
               ECipherException);
  EXPECT_FALSE(fs::exists(dir / "new.bin"));
  // The source file also keeps its bytes.
  EXPECT_EQ(read(dir / "a.bin"), data);
}
