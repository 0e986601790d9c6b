/*
 * Byte-string helpers and reference implementations that the cipher tests compare against, all
 * treating std::string as raw bytes. Hex and literal helpers build expected values, randomBytes
 * gives reproducible inputs, and crc32LE and base64 wrap zlib and OpenSSL. Blowfish holds one
 * OpenSSL key schedule; the mode functions build cmCTS, 8-bit CFB and OFB, and CBC from its
 * single-block calls. Every mode function takes its feedback register by value, leaving the
 * caller's initial vector unchanged.
 */
#pragma once
// Independent references for the cipher tests: OpenSSL's Blowfish and Base64,
// zlib's crc32, and the chaining modes written out from their definitions on
// top of OpenSSL's block function.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ref {

inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

inline std::string fromHex(std::string_view hex) {
  std::string s;
  // Reads pairs of hex digits; a trailing odd digit is ignored, and a pair with no leading hex
  // digit makes std::stoi throw.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) s.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return s;
}

inline std::string toHex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (unsigned char b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

inline std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  // Keeps the low byte of each draw; mt19937 is fully specified, so a seed gives the same bytes
  // everywhere.
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

inline const std::uint8_t* u8(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
inline std::uint8_t* u8(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

inline std::uint32_t crc32(std::string_view data) {
  return static_cast<std::uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string crc32LE(std::string_view data) {
  const std::uint32_t c = crc32(data);
  // Least significant byte first: 0xCBF43926 becomes 26 39 F4 CB.
  return bytes({int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int(c >> 24)});
}

inline std::string base64(std::string_view bytes) {
  // Four characters per three bytes rounded up, plus one for the NUL that EVP_EncodeBlock writes;
  // the resize drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// OpenSSL's Blowfish under one key (any length up to 72 bytes).
class Blowfish {
 public:
  explicit Blowfish(std::string_view key) {
    BF_set_key(&key_, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
  }
  std::string encrypt(std::string_view block) const { return run(block, BF_ENCRYPT); }
  std::string decrypt(std::string_view block) const { return run(block, BF_DECRYPT); }
  const BF_KEY* key() const { return &key_; }

 private:
  // Reads exactly 8 bytes from block, so callers pass at least one whole block.
  std::string run(std::string_view block, int dir) const {
    std::string out(8, '\0');
    BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(block.data()), reinterpret_cast<unsigned char*>(out.data()),
                   &key_, dir);
    return out;
  }
  BF_KEY key_{};
};

inline std::string xorBytes(std::string_view a, std::string_view b) {
  std::string r(a.size(), '\0');
  // The result has a's length; b must be at least as long.
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = static_cast<char>(a[i] ^ b[i]);
  return r;
}

// The system's cmCTS: C = E(P ^ F), F = C ^ F; a final part r is xor-ed with
// E(F) and F := E(F) ^ F.
inline std::string ctsEncode(const Blowfish& bf, std::string f, std::string_view data) {
  std::string out;
  std::size_t pos = 0;
  for (; pos + 8 <= data.size(); pos += 8) {
    const std::string c = bf.encrypt(xorBytes(data.substr(pos, 8), f));
    // The feedback becomes C xor the old F, not C alone.
    f = xorBytes(c, f);
    out += c;
  }
  // A short tail is xor-ed with the first bytes of E(F); nothing follows it, so F is not updated.
  if (pos < data.size()) out += xorBytes(data.substr(pos), bf.encrypt(f).substr(0, data.size() - pos));
  return out;
}

inline std::string ctsDecode(const Blowfish& bf, std::string f, std::string_view data) {
  std::string out;
  std::size_t pos = 0;
  for (; pos + 8 <= data.size(); pos += 8) {
    const std::string c(data.substr(pos, 8));
    out += xorBytes(bf.decrypt(c), f);
    // F is updated from the ciphertext, matching the encoder's chain.
    f = xorBytes(c, f);
  }
  // The tail is a keystream xor, so it is the same as in encoding.
  if (pos < data.size()) out += xorBytes(data.substr(pos), bf.encrypt(f).substr(0, data.size() - pos));
  return out;
}

// 8-bit CFB and OFB over a 64-bit shift register (SP 800-38A, s = 8).
inline std::string cfb8Encode(const Blowfish& bf, std::string f, std::string_view data) {
  std::string out;
  for (char p : data) {
    // Each input byte uses only the first byte of E(F), then the ciphertext byte shifts into the
    // register.
    const char c = static_cast<char>(p ^ bf.encrypt(f)[0]);
    f = f.substr(1) + c;
    out.push_back(c);
  }
  return out;
}

inline std::string ofb8(const Blowfish& bf, std::string f, std::string_view data) {
  std::string out;
  for (char p : data) {
    const char k = bf.encrypt(f)[0];
    // The keystream byte shifts in, so the same call also decrypts.
    f = f.substr(1) + k;
    out.push_back(static_cast<char>(p ^ k));
  }
  return out;
}

inline std::string cbcEncode(const Blowfish& bf, std::string iv, std::string data) {
  std::string out(data.size(), '\0');
  // BF_cbc_encrypt updates iv in place, so it works on the local copy.
  BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(data.data()), reinterpret_cast<unsigned char*>(out.data()),
                 static_cast<long>(data.size()), bf.key(), reinterpret_cast<unsigned char*>(iv.data()), BF_ENCRYPT);
  return out;
}

}  // namespace ref
