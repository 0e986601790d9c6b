/*
 * Builds printer device addresses that carry credentials, and checks that a line of output shows
 * none of them. Each Shape makes one address from a user name and a password, and each Wrapper
 * nests an address inside another. SecretMaker draws names, passwords and choices from one seeded
 * mt19937, so the order of the draws fixes every case. addressShapes gives one case per shape;
 * composedAddresses and hostileAddresses wrap a random shape in up to three random wrappers.
 * expectNoSecretInLine searches the text after '=' for each secret in several forms, using
 * structureOf to tell secret text from the address's own.
 */
#include "support/printer_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include "platform/common/text.h"

namespace testsupport {

namespace {

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Percent-encodes s with upper-case hex unless lowerHex is set. Unless everyByte is set,
// unreserved characters (letters, digits, "-._~") stay raw: "a b@" becomes "a%20b%40", and with
// everyByte "a" becomes "%61".
std::string encoded(const std::string& s, bool everyByte, bool lowerHex = false) {
  const char* digits = lowerHex ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    // Because '%' is not kept, encoding an encoded text again turns each "%" into "%25", which is
    // how each nesting level differs.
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
  // Becomes the case's description, and the start of every composed description.
  const char* what;
  std::function<std::string(const std::string& user, const std::string& password)> make;
  // The password holds one of these (raw) besides letters and digits.
  const char* passwordMarks;
};

// Built once on first use. Cases pick shapes by index, so adding or reordering entries changes the
// cases that every seed yields.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"plain", [](auto& u, auto& p) { return "ipp://" + u + ":" + p + "@h1.example/ipp/print"; }, ":!*"},
      {"user only", [](auto& u, auto&) { return "lpd://" + u + "@h2.example/queue"; }, ""},
      {"encoded inside beh",
       [](auto& u, auto& p) { return "beh:/1/3/5/" + enc("ipp://" + u + ":" + p + "@h7.example/q"); }, "?#/@"},
      {"encoded in a query",
       [](auto& u, auto& p) {
         // enc turns the inner address's ':', '/' and '@' into percent forms, so the outer query
         // holds it as one value.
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
         // Keys that may carry a secret appear in mixed case. Each password is encoded so that its
         // '&' or '#' stays inside its value.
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
  // True when the wrapper writes its own user name and password into the address; only then does
  // compositions record them as further secrets.
  bool addsSecrets;
};

// Picked by index from one seed like shapes(), so the order of entries fixes the compositions.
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
    // sizeof alnum - 1 leaves out the terminating NUL, so each character is one of the 62 letters
    // and digits.
    for (size_t i = 0; i < n; ++i) s += alnum[pick(sizeof alnum - 1)];
    return s;
  }
  // A user name: letters and digits, starting with a letter.
  std::string user() { return "u" + run(7); }
  // A password: runs of letters and digits around one of `marks`, if any.
  std::string password(const char* marks) {
    std::string p = "P" + run(6);
    const std::string m = marks;
    // pick(0) would ask for the range 0 to n - 1 with n - 1 wrapped around, so shapes with no
    // marks add none.
    if (!m.empty()) p += m[pick(m.size())];
    return p + run(6);
  }
  // A password of runs of letters and digits between several delimiters.
  std::string hostilePassword() {
    static const char marks[] = "?#/@:&=;,+% []!$";
    std::string p = "P" + run(4 + pick(4));
    // Starts with "P" and 4 to 7 characters, then adds 1 to 4 of the 16 marks, each followed by 0
    // to 6 letters and digits.
    for (size_t n = 1 + pick(4); n > 0; --n) p += marks[pick(sizeof marks - 1)] + run(pick(7));
    return p;
  }
  // Uniform over 0..n-1. mt19937 is fully specified, so one seed gives one sequence of draws with
  // the same standard library.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

AddressCase fromShape(const Shape& shape, SecretMaker& secrets, bool hostile) {
  const std::string user = secrets.user();
  const std::string password = hostile ? secrets.hostilePassword() : secrets.password(shape.passwordMarks);
  // The user name is drawn before the password, which keeps the draw order fixed. Both are listed
  // as secrets even for shapes whose address uses only the user name.
  return {shape.what, shape.make(user, password), {user, password}};
}

std::vector<AddressCase> compositions(unsigned seed, size_t count, bool hostile) {
  SecretMaker secrets(seed);
  std::vector<AddressCase> cases;
  for (size_t i = 0; i < count; ++i) {
    AddressCase c = fromShape(shapes()[secrets.pick(shapes().size())], secrets, hostile);
    // Zero to three wrappers. A fresh user name and password are drawn at every level, even for
    // wrappers that use neither, so later draws do not depend on which wrapper was picked.
    const size_t depth = secrets.pick(4);
    for (size_t d = 0; d < depth; ++d) {
      const Wrapper& w = wrappers()[secrets.pick(wrappers().size())];
      const std::string user = secrets.user();
      const std::string password = hostile ? secrets.hostilePassword() : secrets.password("?#/@");
      c.address = w.wrap(c.address, user, password);
      // Descriptions grow outward, as in "gateway with credentials around beh around plain".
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

std::string decodedOnce(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it; otherwise it is copied as it is, so
    // "%zz" and a trailing "%4" survive.
    if (s[i] == '%' && i + 2 < s.size() && plat::hexDigitValue(s[i + 1]) >= 0 && plat::hexDigitValue(s[i + 2]) >= 0) {
      out += static_cast<char>(plat::hexDigitValue(s[i + 1]) * 16 + plat::hexDigitValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The address with every secret in every form it was written in taken out,
// decoded as the reader decodes it: where four characters of a secret stand
// in this, they may stand in a clean port too (".exa" of "Pw.exam").
std::string structureOf(const AddressCase& c) {
  // For each secret: its every-byte encoding, then the secret encoded 0 to 5 times with reserved
  // characters only, for example "a?b", "a%3Fb", "a%253Fb", and so on.
  std::vector<std::string> forms;
  for (const std::string& secret : c.secrets) {
    forms.push_back(encoded(secret, true));
    // Each wrapping encodes the address it wraps once more.
    std::string form = secret;
    for (int wraps = 0; wraps <= 5; ++wraps, form = encoded(form, false)) forms.push_back(form);
  }
  // Longest first, so a form is removed whole before a shorter form inside it could split it and
  // leave pieces behind.
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string text = c.address;
  for (const std::string& form : forms)
    for (size_t at = text.find(form); !form.empty() && at != std::string::npos; at = text.find(form, at + 1))
      text.replace(at, form.size(), "\x01");
  // Decodes again until nothing changes, so text encoded several levels deep reads as plain
  // characters.
  for (std::string next = decodedOnce(text); next != text; next = decodedOnce(text)) text = next;
  // Lower-cased so that the four-character lookups in expectNoSecretInLine ignore case.
  return plat::lowerCase(text);
}

void expectAbsent(const std::string& lowerLine, const std::string& form, const AddressCase& c,
                  const std::string& secret) {
  // Both sides are lower case, so secrets and hex digits match in either case.
  EXPECT_EQ(lowerLine.find(plat::lowerCase(form)), std::string::npos)
      << c.what << ": \"" << form << "\" (of secret \"" << secret << "\") in " << lowerLine << "\n  from "
      << c.address;
}

}  // namespace

std::vector<AddressCase> addressShapes() {
  // A fixed seed gives each shape the same secrets on every run.
  SecretMaker secrets(20261213);
  std::vector<AddressCase> cases;
  for (const Shape& shape : shapes()) cases.push_back(fromShape(shape, secrets, false));
  return cases;
}

std::vector<AddressCase> composedAddresses(unsigned seed, size_t count) { return compositions(seed, count, false); }

std::vector<AddressCase> hostileAddresses(unsigned seed, size_t count) { return compositions(seed, count, true); }

std::string queueName(size_t index) {
  char name[16];
  // Four zero-padded digits keep names in index order up to 9999.
  std::snprintf(name, sizeof name, "q%04zu", index);
  return name;
}

void expectNoSecretInLine(const AddressCase& c, const std::string& line) {
  // The port, after the queue's name.
  const std::string lower = plat::lowerCase(line.substr(line.find('=') + 1));
  // Computed once per case and shared by every four-character window below.
  const std::string structure = structureOf(c);
  for (const std::string& secret : c.secrets) {
    // The secret as it stands, with reserved characters encoded, and with every byte encoded.
    for (const std::string& form : {secret, encoded(secret, false), encoded(secret, true)})
      expectAbsent(lower, form, c, secret);
    // Four letters and digits in a row; where a delimiter is among them they
    // may well be the port's own text ("pd:h" of "lpd:h31").
    for (size_t i = 0; i + 4 <= secret.size(); ++i) {
      // For example, "uAb3xY9z" gives "uAb3", "Ab3x", and so on through "xY9z"; a secret shorter
      // than 4 gives none.
      const std::string four = secret.substr(i, 4);
      // A window is checked only if it is all letters and digits and appears nowhere in the
      // address outside its secrets, so text the address holds anyway cannot fail the test.
      if (std::all_of(four.begin(), four.end(), isAlnum) && structure.find(plat::lowerCase(four)) == std::string::npos)
        expectAbsent(lower, four, c, secret);
    }
  }
}

}  // namespace testsupport
