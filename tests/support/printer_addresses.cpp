#include "support/printer_addresses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

#include "platform/common/text.h"

namespace testsupport {

namespace {

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string encoded(const std::string& s, bool everyByte, bool lowerHex = false) {
  const char* digits = lowerHex ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    if (!everyByte && (isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~')) {
      out += c;
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reserved characters encoded, as an address inside another's query is.
std::string enc(const std::string& s) { return encoded(s, false); }

// An address shape: its text made from a user name and a password.
struct Shape {
  const char* what;
  std::function<std::string(const std::string& user, const std::string& password)> make;
  // The password holds one of these (raw) besides letters and digits.
  const char* passwordMarks;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"plain", [](auto& u, auto& p) { return "ipp://" + u + ":" + p + "@h1.example/ipp/print"; }, ":!*"},
      {"user only", [](auto& u, auto&) { return "lpd://" + u + "@h2.example/queue"; }, ""},
      {"encoded inside beh",
       [](auto& u, auto& p) { return "beh:/1/3/5/" + enc("ipp://" + u + ":" + p + "@h7.example/q"); }, "?#/@"},
      {"encoded in a query",
       [](auto& u, auto& p) {
         return "dnssd://Y._ipp._tcp.local/?uri=" + enc("ipp://" + u + ":" + p + "@h21.example/q");
       },
       "?#/@&="},
      {"half encoded in a query",
       [](auto& u, auto& p) { return "dnssd://Y._ipp._tcp.local/?uri=ipp%3A//" + u + ":" + p + "@h34.example/q"; },
       ":"},
      {"encoded twice",
       [](auto& u, auto& p) { return "beh:/1/3/5/" + enc(enc("ipp://" + u + ":" + p + "@h8.example/q")); }, "?@"},
      {"password with question mark",
       [](auto& u, auto& p) { return "beh:/1/3/5/ipp://" + u + ":" + p + "@h9.example/q"; }, "?"},
      {"password with hash", [](auto& u, auto& p) { return "ipp://" + u + ":" + p + "@h10.example/q"; }, "#"},
      {"password with slash", [](auto& u, auto& p) { return "ipps://" + u + ":" + p + "@h11.example/q"; }, "/"},
      {"password with at", [](auto& u, auto& p) { return "http://" + u + ":" + p + "@h12.example:631/q"; }, "@"},
      {"smb without slashes", [](auto& u, auto& p) { return "beh:/1/3/5/smb:" + u + ":" + p + "@h18/share"; }, "?/"},
      {"lpd without slashes", [](auto& u, auto&) { return "beh:/1/3/5/lpd:" + u + "@h31"; }, ""},
      {"one slash", [](auto& u, auto& p) { return "smb:/" + u + ":" + p + "@h19/share"; }, "#"},
      {"query user and password",
       [](auto& u, auto& p) { return "ipp://h32.example/q?user=" + u + "&password=" + enc(p); }, "&?="},
      {"query keys in any case",
       [](auto& u, auto& p) {
         return "socket://h33.example:9100/?copies=2&UserName=" + u + "&PassWD=" + enc(p) + "&Pass=" + enc(p) +
                "&PWD=" + enc(p) + "&TOKEN=" + enc(p) + "&Key=" + enc(p) + "&sEcReT=" + enc(p) +
                "&USER=" + u + "&Password=" + enc(p);
       },
       "&#"},
      {"authority ending at a nested address",
       [](auto& u, auto& p) { return "ipp://" + u + "@b://" + u + "x:" + p + "@h40.example/q"; }, ":"},
      {"workgroup", [](auto& u, auto& p) { return "smb://WORKGROUP;" + u + ":" + p + "@h41/share"; }, ":;"},
      {"bracketed host", [](auto& u, auto& p) { return "ipp://" + u + ":" + p + "@[fe80::1%25eth0]:631/q"; }, "$"},
  };
  return all;
}

// Wraps an address in another: the outer one may add secrets of its own.
struct Wrapper {
  const char* what;
  std::function<std::string(const std::string& inner, const std::string& user, const std::string& password)> wrap;
  bool addsSecrets;
};

const std::vector<Wrapper>& wrappers() {
  static const std::vector<Wrapper> all = {
      {"beh", [](auto& in, auto&, auto&) { return "beh:/1/3/5/" + in; }, false},
      {"encoded beh", [](auto& in, auto&, auto&) { return "beh:/0/1/1/" + enc(in); }, false},
      {"encoded uri", [](auto& in, auto&, auto&) { return "dnssd://Q._ipp._tcp.local/?uri=" + enc(in); }, false},
      {"raw uri", [](auto& in, auto&, auto&) { return "dnssd://Q._ipp._tcp.local/?uri=" + in; }, false},
      {"gateway with credentials",
       [](auto& in, auto& u, auto& p) { return "ipp://" + u + ":" + p + "@gw.example/q?via=" + enc(in); }, true},
      {"gateway with a token",
       [](auto& in, auto& u, auto& p) { return "ipp://gw.example/q?via=" + enc(in) + "&user=" + u + "&token=" + enc(p); },
       true},
  };
  return all;
}

class SecretMaker {
 public:
  explicit SecretMaker(unsigned seed) : rng_(seed) {}

  std::string run(size_t n) {
    static const char alnum[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alnum[pick(sizeof alnum - 1)];
    return s;
  }
  // A user name: letters and digits, starting with a letter.
  std::string user() { return "u" + run(7); }
  // A password: runs of letters and digits around one of `marks`, if any.
  std::string password(const char* marks) {
    std::string p = "P" + run(6);
    const std::string m = marks;
    if (!m.empty()) p += m[pick(m.size())];
    return p + run(6);
  }
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

AddressCase fromShape(const Shape& shape, SecretMaker& secrets) {
  const std::string user = secrets.user();
  const std::string password = secrets.password(shape.passwordMarks);
  return {shape.what, shape.make(user, password), {user, password}};
}

void expectAbsent(const std::string& lowerLine, const std::string& form, const AddressCase& c,
                  const std::string& secret) {
  EXPECT_EQ(lowerLine.find(plat::lowerCase(form)), std::string::npos)
      << c.what << ": \"" << form << "\" (of secret \"" << secret << "\") in " << lowerLine << "\n  from "
      << c.address;
}

}  // namespace

std::vector<AddressCase> addressShapes() {
  SecretMaker secrets(20261213);
  std::vector<AddressCase> cases;
  for (const Shape& shape : shapes()) cases.push_back(fromShape(shape, secrets));
  return cases;
}

std::vector<AddressCase> composedAddresses(unsigned seed, size_t count) {
  SecretMaker secrets(seed);
  std::vector<AddressCase> cases;
  for (size_t i = 0; i < count; ++i) {
    AddressCase c = fromShape(shapes()[secrets.pick(shapes().size())], secrets);
    const size_t depth = secrets.pick(4);
    for (size_t d = 0; d < depth; ++d) {
      const Wrapper& w = wrappers()[secrets.pick(wrappers().size())];
      const std::string user = secrets.user();
      const std::string password = secrets.password("?#/@");
      c.address = w.wrap(c.address, user, password);
      c.what = std::string(w.what) + " around " + c.what;
      if (w.addsSecrets) {
        c.secrets.push_back(user);
        c.secrets.push_back(password);
      }
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

std::string queueName(size_t index) {
  char name[16];
  std::snprintf(name, sizeof name, "q%04zu", index);
  return name;
}

void expectNoSecretInLine(const AddressCase& c, const std::string& line) {
  const std::string lower = plat::lowerCase(line);
  for (const std::string& secret : c.secrets) {
    for (const std::string& form : {secret, encoded(secret, false), encoded(secret, true)})
      expectAbsent(lower, form, c, secret);
    for (size_t i = 0; i < secret.size();) {
      size_t j = i;
      while (j < secret.size() && isAlnum(secret[j])) ++j;
      if (j - i >= 4) expectAbsent(lower, secret.substr(i, j - i), c, secret);
      i = j + 1;
    }
  }
}

}  // namespace testsupport
