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

struct Case {
  std::string input;
  std::string expected;
};

std::string Decode(std::string_view text, int id) { return DecodeFormattedText(text, id); }

}  // namespace

// ---------------------------------------------------------------- MIME Base 64

TEST(Mime64, EncodesLikeStandardBase64WithoutLineBreaks) {
  // RFC 4648 section 10, then coreutils base64 output.
  const std::vector<Case> cases = {
      {"f", "Zg=="},       {"fo", "Zm8="},          {"foo", "Zm9v"},     {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"ABC", "QUJD"},     {ref::Bytes({0, 1, 0xFE, 0xFF}), "AAH+/w=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeFormattedText(c.input, -1), c.expected) << c.expected;
    EXPECT_EQ(Decode(c.expected, -1), c.input) << c.expected;
  }
  // Long binary data: one line, as OpenSSL's block encoder writes it.
  const std::string data = ref::RandomBytes(3000, 7);
  const std::string text = EncodeFormattedText(data, DefaultFormatId);
  EXPECT_EQ(text, ref::Base64(data));
  EXPECT_EQ(Decode(text, DefaultFormatId), data);
}

TEST(Mime64, DecodingTable) {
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
  for (const auto& c : cases) EXPECT_EQ(Decode(c.input, -1), c.expected) << ref::ToHex(c.input);
}

TEST(Mime64, WrappedTextDecodesLikeOneLine) {
  const std::string data = ref::RandomBytes(500, 3);
  const std::string line = ref::Base64(data);
  std::string wrapped;
  for (std::size_t i = 0; i < line.size(); i += 76) wrapped += line.substr(i, 76) + "\r\n";
  EXPECT_EQ(Decode(wrapped, -1), data);
}

TEST(Mime64, RefusesCharactersOutsideItsTable) {
  for (const std::string text : {"QU#D", "QUJD\x01", "\xC3\xA9QUJD"}) {
    try {
      Decode(text, -1);
      FAIL() << "accepted " << ref::ToHex(text);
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
  const std::vector<HexCase> cases = {
      {16, "0A1b", ref::Bytes({0x0A, 0x1B})},
      {16, "ABC", ref::Bytes({0xAB})},  // an odd last half is dropped
      {16, "12$34", ref::Bytes({0x34})},
      {16, "$12$34", ref::Bytes({0x12, 0x34})},  // only the first "$" resets
      {16, "0X1F", ref::Bytes({0x1F})},          // "X" marks a prefix like "$"
      {16, "0x1F", ref::Bytes({0x01})},          // "x" is a separator
      {16, "(0a 1b)", ref::Bytes({0x0A, 0x1B})},
      {1016, "0a1b", ref::Bytes({0x0A, 0x1B})},
      {1016, "0A1B", ref::Bytes({0x0A, 0x1B})},  // upper-case digits in the lower-case table
      {1016, "$0aff", ref::Bytes({0x0A, 0xFF})},
  };
  for (const auto& c : cases) EXPECT_EQ(ref::ToHex(Decode(c.text, c.id)), ref::ToHex(c.bytes)) << c.id << " " << c.text;
}

TEST(HexFormat, EncodesLikeBase16) {
  // basenc --base16, and the same lower-cased.
  EXPECT_EQ(EncodeFormattedText("foobar", 16), "666F6F626172");
  EXPECT_EQ(EncodeFormattedText("foobar", 1016), "666f6f626172");
  const std::string data = ref::RandomBytes(256, 5);
  EXPECT_EQ(EncodeFormattedText(data, 16), ref::ToHex(data));
  EXPECT_EQ(Decode(EncodeFormattedText(data, 1016), 1016), data);
}

TEST(HexFormat, RefusesCharactersOutsideItsTable) {
  EXPECT_THROW(Decode("0G", 16), EStringFormat);
  try {
    Decode("zz", 1016);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "Input is not an valid Hexadecimal lowercase Format.");
  }
}

// ---------------------------------------------------------------- registry

TEST(StringFormats, RegistryAndIds) {
  EXPECT_EQ(FindStringFormat(-1), TStringFormat_MIME64::Class());
  EXPECT_EQ(FindStringFormat(16), TStringFormat_HEX::Class());
  EXPECT_EQ(FindStringFormat(999), nullptr);
  std::vector<int> ids;
  for (auto* f : StringFormats()) ids.push_back(f->FormatId());
  EXPECT_EQ(ids, (std::vector<int>{1, 16, 1016, 4196, 21845, 22616}));
  EXPECT_EQ(FindStringFormat(22616)->FormatName(), "XX Coding");
  EXPECT_EQ(FindStringFormat(1)->FormatName(), "copy Input to Output");
}

TEST(StringFormats, IdZeroGivesEmptyAndUnknownIdRaises) {
  EXPECT_EQ(Decode("QUJD", 0), "");
  EXPECT_EQ(EncodeFormattedText("ABC", 0), "");
  EXPECT_EQ(Decode("", 999), "");
  try {
    Decode("QUJD", 999);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "String Format \"999\" not exists.");
  }
  EXPECT_EQ(Decode(std::string("a\0b", 3), 1), std::string("a\0b", 3));
}

TEST(StringFormats, UnbuiltCodingsSayWhatIsMissing) {
  try {
    EncodeFormattedText("abc", 21845);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "UU Coding is not implemented.");
  }
  EXPECT_THROW(Decode("abc", 22616), EStringFormat);
}

TEST(StringFormats, AddingAnIdThatExistsReplacesItInPlace) {
  struct Hex2 : TStringFormat_HEX {
    std::string FormatName() const override { return "Other hex"; }
  };
  static const Hex2 other;
  AddStringFormats({nullptr, &other});
  EXPECT_EQ(StringFormats().at(1), &other);
  EXPECT_EQ(StringFormats().size(), 6u);
  AddStringFormats({TStringFormat_HEX::Class()});
  EXPECT_EQ(StringFormats().at(1), TStringFormat_HEX::Class());
}

// ---------------------------------------------------------------- byte routines

TEST(ByteRoutines, Crc32UpdateIsZlibsCrc32) {
  for (std::size_t n : {0u, 1u, 9u, 4096u, 100003u}) {
    const std::string data = ref::RandomBytes(n, static_cast<unsigned>(n));
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, data.data(), static_cast<std::int64_t>(n)) ^ 0xFFFFFFFFu, ref::Crc32(data)) << n;
  }
  EXPECT_EQ(Crc32Update(0x1234u, nullptr, 5), 0x1234u);
  EXPECT_EQ(Crc32Update(0x1234u, "x", -1), 0x1234u);
}

TEST(ByteRoutines, Crc16UpdateIsCrc16Arc) {
  EXPECT_EQ(Crc16Update(0, "123456789", 9), 0xBB3D);  // the published check value
}

TEST(ByteRoutines, RandomScramble) {
  std::string zeros(4, '\0');
  EXPECT_EQ(RandomScramble(0, zeros.data(), 4), 0x33DC589Cu);
  EXPECT_EQ(zeros, ref::Bytes({0x00, 0x08, 0xDC, 0x33}));
  std::string abcd = "ABCD";
  EXPECT_EQ(RandomScramble(0x12345678u, abcd.data(), 4), 0x49900090u);
  EXPECT_EQ(abcd, ref::Bytes({0xD1, 0x27, 0xCB, 0x49}));
  EXPECT_EQ(RandomScramble(77, nullptr, 4), 77u);
}

TEST(ByteRoutines, WordsAndBytes) {
  for (std::uint32_t w : {0u, 0x12345678u, 0xFF00FF00u, 0xDEADBEEFu}) {
    EXPECT_EQ(SwapBytes32Shifts(w), SwapBytes32Native(w));
    EXPECT_EQ(SwapBytes32(w), __builtin_bswap32(w));
  }
  std::uint32_t words[3] = {0x01020304u, 0x05060708u, 0x090A0B0Cu};
  SwapBytes32Array(words, words, 3);
  EXPECT_EQ(words[0], 0x04030201u);
  EXPECT_EQ(words[2], 0x0C0B0A09u);
  EXPECT_EQ(RotateLeft32(0x80000001u, 1), 0x00000003u);
  EXPECT_EQ(RotateRight32(0x80000001u, 33), 0xC0000000u);
  EXPECT_EQ(ReverseBits32(0x00000001u), 0x80000000u);
  EXPECT_EQ(ReverseBits32(0x12345678u), 0x1E6A2C48u);
  EXPECT_LT(CompareBytes("\x01", "\xFF", 1), 0);
  EXPECT_EQ(CompareBytes("abc", "abd", 2), 0);
  std::string a = "abc";
  XorBytes(a.data(), "\x01\x01\x01", 3, a.data());
  EXPECT_EQ(a, "`cb");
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
  c->SetNextProtection(nullptr);
  a->SetNextProtection(c);  // no longer a ring
  EXPECT_EQ(a->NextProtection(), c);
  a->SetNextProtection(nullptr);
}

TEST(Protection, ChainActsAsOne) {
  auto inner = std::make_shared<Recorder>();
  auto outer = std::make_shared<Recorder>(inner);
  std::string data = "hello";
  outer->TransformBuffer(data.data(), 5, taEncode);
  EXPECT_EQ(data, "hello");  // both xor-ed
  EXPECT_EQ(inner->begins, 1);
  EXPECT_EQ(inner->ends, 1);
}

TEST(Protection, EndTransformRunsWhenAChunkFails) {
  auto r = std::make_shared<Recorder>();
  r->throwAt = 2;
  TMemoryStream s(std::string(9000, 'x'));
  EXPECT_THROW(r->TransformStream(&s, &s, -1, taEncode), EProtection);
  EXPECT_EQ(r->begins, 1);
  EXPECT_EQ(r->ends, 1);
  // The first chunk was written back, the rest is untouched.
  EXPECT_EQ(s.Bytes().substr(0, 4096), std::string(4096, 'x' ^ 0x5A));
  EXPECT_EQ(s.Bytes().substr(4096), std::string(9000 - 4096, 'x'));
  std::string buf = "ab";
  r->throwAt = r->chunks + 1;
  EXPECT_THROW(r->TransformBuffer(buf.data(), 2, taEncode), EProtection);
  EXPECT_EQ(r->ends, 2);
}

namespace {

std::shared_ptr<TCipher> KeyedBlowfish(std::string_view passPhrase) {
  auto c = TCipher::Create(TCipher_Blowfish::Class());
  c->SetKeyingHashClass(THash_CRC32::Class());
  c->InitKey(passPhrase);
  return c;
}

}  // namespace

TEST(Protection, StreamRangeIsTransformedInPlace) {
  auto cipher = KeyedBlowfish("stream key");
  const std::string original = ref::RandomBytes(10000, 11);
  TMemoryStream s(original);
  s.SetPosition(100);
  cipher->TransformStream(&s, nullptr, 5003, taEncode);  // 4096 + 907: a chunk and a tail
  const ref::Blowfish bf(ref::Crc32LE("stream key"));
  const std::string iv = bf.Encrypt(std::string(8, '\xFF'));
  EXPECT_EQ(s.Bytes().substr(0, 100), original.substr(0, 100));
  EXPECT_EQ(ref::ToHex(s.Bytes().substr(100, 5003)), ref::ToHex(ref::CtsEncode(bf, iv, original.substr(100, 5003))));
  EXPECT_EQ(s.Bytes().substr(5103), original.substr(5103));
  // The chain is back at the IV, so decoding the range restores it.
  s.SetPosition(100);
  cipher->TransformStream(&s, &s, 5003, taDecode);
  EXPECT_EQ(s.Bytes(), original);
}

TEST(Protection, CalcReadsAndWritesNothing) {
  auto cipher = KeyedBlowfish("calc key");
  TMemoryStream s(std::string(20, 'q'));
  const std::string before(cipher->Chain(), cipher->Chain() + 8);
  cipher->TransformStream(&s, &s, -1, taCalc);
  EXPECT_EQ(s.Bytes(), std::string(20, 'q'));
  EXPECT_NE(std::string(cipher->Chain(), cipher->Chain() + 8), before);  // the chain is the result
}

TEST(Protection, EmptyTextNeedsNoKey) {
  auto unkeyed = TCipher::Create(TCipher_Blowfish::Class());
  EXPECT_EQ(unkeyed->TransformString("", taDecode), "");
  EXPECT_EQ(unkeyed->TransformString("", taEncode), "");
}

// ---------------------------------------------------------------- files

class TransformFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qz_cipher_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    data = ref::RandomBytes(9001, 21);
    Write(dir / "a.bin", data);
  }
  void TearDown() override { fs::remove_all(dir); }
  static void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string Encoded() const {
    const ref::Blowfish bf(ref::Crc32LE("file key"));
    return ref::CtsEncode(bf, bf.Encrypt(std::string(8, '\xFF')), data);
  }
  fs::path dir;
  std::string data;
  std::shared_ptr<TCipher> cipher = KeyedBlowfish("file key");
};

TEST_F(TransformFileTest, SeparateDestinationIsWrittenAndCut) {
  Write(dir / "b.bin", std::string(20000, 'z'));  // longer than the result
  cipher->TransformFile((dir / "a.bin").string(), (dir / "b.bin").string(), taEncode);
  EXPECT_EQ(Read(dir / "a.bin"), data);
  EXPECT_EQ(Read(dir / "b.bin"), Encoded());
}

TEST_F(TransformFileTest, OtherNamesForTheSameFileTransformInPlace) {
  fs::create_hard_link(dir / "a.bin", dir / "hard.bin");
  fs::create_symlink(dir / "a.bin", dir / "sym.bin");
  const std::vector<fs::path> aliases = {dir / "a.bin", dir / "." / "a.bin", dir / "hard.bin", dir / "sym.bin"};
  for (const auto& alias : aliases) {
    cipher->TransformFile((dir / "a.bin").string(), alias.string(), taEncode);
    EXPECT_EQ(Read(dir / "a.bin"), Encoded()) << alias;
    cipher->TransformFile(alias.string(), (dir / "a.bin").string(), taDecode);
    EXPECT_EQ(Read(dir / "a.bin"), data) << alias;
  }
  cipher->TransformFile((dir / "a.bin").string(), "  ", taEncode);  // blank: in place
  EXPECT_EQ(Read(dir / "a.bin"), Encoded());
}

TEST_F(TransformFileTest, NamesThatDifferOnlyInCaseAreTwoFiles) {
  cipher->TransformFile((dir / "a.bin").string(), (dir / "A.bin").string(), taEncode);
  EXPECT_EQ(Read(dir / "a.bin"), data);
  EXPECT_EQ(Read(dir / "A.bin"), Encoded());
}

TEST_F(TransformFileTest, MissingSourceRaisesAndCreatesNothing) {
  EXPECT_THROW(cipher->TransformFile((dir / "none.bin").string(), (dir / "out.bin").string(), taEncode), EProtection);
  EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

// An unkeyed cipher refuses the transform before the destination is opened:
// an existing destination keeps its bytes, a missing one is not created.
TEST_F(TransformFileTest, UnkeyedCipherLeavesTheDestinationAlone) {
  auto unkeyed = TCipher::Create(TCipher_Blowfish::Class());
  Write(dir / "kept.bin", "earlier result");
  EXPECT_THROW(unkeyed->TransformFile((dir / "a.bin").string(), (dir / "kept.bin").string(), taEncode),
               ECipherException);
  EXPECT_EQ(Read(dir / "kept.bin"), "earlier result");
  EXPECT_THROW(unkeyed->TransformFile((dir / "a.bin").string(), (dir / "new.bin").string(), taDecode),
               ECipherException);
  EXPECT_FALSE(fs::exists(dir / "new.bin"));
  EXPECT_EQ(Read(dir / "a.bin"), data);
}
