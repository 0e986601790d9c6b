#include "platform/live/device_address.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/common/text.h"

namespace plat {

namespace {

// Decoded until nothing is left to decode, so that an address encoded twice
// ("%2540") hides nothing. One pass: a decoded byte may complete an escape
// with what stands before it ("%4%31" gives "%41", then "A").
std::string fullyDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    out += c;
    while (out.size() >= 3 && out[out.size() - 3] == '%') {
      const int high = hexDigitValue(out[out.size() - 2]);
      const int low = hexDigitValue(out[out.size() - 1]);
      if (high < 0 || low < 0) break;
      out.resize(out.size() - 3);
      out += static_cast<char>(high * 16 + low);
    }
  }
  return out;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSchemeChar(char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; }
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
bool isKeyChar(char c) { return isAlpha(c) || isDigit(c) || c == '_' || c == '-' || c == '.'; }

// Where a scheme name may begin: the start of the text, or after a
// delimiter of a path, a query or a list.
bool opensName(std::string_view t, size_t at) {
  if (at == 0) return true;
  const char c = t[at - 1];
  return c == ' ' || isControl(c) || std::strchr("/?&=;,#", c) != nullptr;
}

size_t findFirstOf(std::string_view t, const char* chars, size_t from) {
  const size_t at = t.find_first_of(chars, from);
  return at == std::string_view::npos ? t.size() : at;
}

constexpr std::array<const char*, 9> kCredentialKeys = {"user",  "username", "password", "passwd", "pass",
                                                        "pwd",   "token",    "key",      "secret"};

// Where the value of the first credential query key ("?user=", "&Token=",
// ...) begins; the text's size when there is none. A value may hold any
// character, "&" and "?key=" too, so it runs to the end of the text.
size_t credentialValueStart(std::string_view t) {
  for (size_t p = findFirstOf(t, "?&;#", 0); p < t.size(); p = findFirstOf(t, "?&;#", p + 1)) {
    size_t eq = p + 1;
    while (eq < t.size() && isKeyChar(t[eq])) ++eq;
    if (eq == p + 1 || eq == t.size() || t[eq] != '=') continue;
    const std::string_view key = t.substr(p + 1, eq - p - 1);
    if (std::any_of(kCredentialKeys.begin(), kCredentialKeys.end(),
                    [&](const char* name) { return sameText(key, name); }))
      return eq + 1;
  }
  return t.size();
}

// Host and port as an authority holds them after its user information:
// "host", "host:631", "[fe80::1%eth0]:631", "" (file:///...).
bool isHostAndPort(std::string_view a) {
  size_t portAt = 0;
  if (!a.empty() && a.front() == '[') {
    const size_t close = a.find(']');
    if (close == std::string_view::npos) return false;
    for (char c : a.substr(1, close - 1))
      if (!(isAlpha(c) || isDigit(c) || c == ':' || c == '.' || c == '%' || c == '_' || c == '-')) return false;
    if (close + 1 == a.size()) return true;
    if (a[close + 1] != ':') return false;
    portAt = close + 2;
  } else {
    const size_t colon = a.find(':');
    for (char c : a.substr(0, colon))
      if (isControl(c) || c == '[' || c == ']') return false;
    if (colon == std::string_view::npos) return true;
    portAt = colon + 1;
  }
  return std::all_of(a.begin() + static_cast<std::ptrdiff_t>(portAt), a.end(), isDigit);
}

using Span = std::pair<size_t, size_t>;  // [first, second)

// What to cut of the addresses in `t`: the user information of each, and
// a "//" authority that is not host and port. `lastAt` is the last "@" of
// the whole text, which may lie past `t` in a credential value that was
// cut off at `t`'s end (`valueCut`).
//
// A user name holds none of ":/?#@"; a password may hold anything, "@" and
// "scheme:" too. So user information with a password ("user:") ends at the
// last "@" of the text: whatever lies between cannot be told apart from the
// password and is left out with it. One without ("user@") ends at the last
// "@" before the authority's end. The cuts are made so that the text left
// reads the same again: stripping it cuts nothing more.
std::vector<Span> addressCuts(std::string_view t, size_t lastAt, bool valueCut) {
  std::vector<Span> cuts;
  size_t from = 0;  // addresses inside what was cut are gone with it
  for (size_t colon; (colon = t.find(':', from)) != std::string_view::npos;) {
    from = colon + 1;
    size_t name = colon;
    while (name > 0 && isSchemeChar(t[name - 1])) --name;
    // After the colon as the text left will read: "//", "/" or nothing,
    // then the authority from `s`.
    size_t slashes = t.substr(colon + 1, 2) == "//" ? 2 : 0;
    // Without "//" only a name that stands where an address may begin
    // counts ("beh:/1/3/5/smb:u:p@h/q"; not the "u" of "u:p").
    if (slashes == 0) {
      if (name == colon || !isAlpha(t[name]) || !opensName(t, name)) continue;
      slashes = colon + 1 < t.size() && t[colon + 1] == '/' ? 1 : 0;
    }
    size_t s = colon + 1 + slashes;
    for (;;) {
      size_t stop = s;
      size_t userAt = std::string_view::npos;
      for (; stop < t.size() && std::strchr(":/?#", t[stop]) == nullptr; ++stop)
        if (t[stop] == '@') userAt = stop;
      // A ":" after the user name, or the cut value, may hide the "@" that ends it.
      const bool mayRunOn = stop < t.size() ? t[stop] == ':' : valueCut;
      size_t host;
      if (mayRunOn && s < t.size() && lastAt != std::string_view::npos && lastAt >= s)
        host = std::min(lastAt + 1, t.size());
      else if (userAt != std::string_view::npos)
        host = userAt + 1;
      else
        break;
      cuts.push_back({s, host});
      from = host;
      // The cut joins what stood before the authority to the host: "smb:"
      // and "//h" read "smb://h". Read on from there, as the text left is.
      s = host;
      while (slashes < 2 && s < t.size() && t[s] == '/') {
        ++slashes;
        ++s;
      }
    }
    if (slashes == 2) {
      const size_t authorityEnd = findFirstOf(t, "/?#", s);
      if (!isHostAndPort(t.substr(s, authorityEnd - s))) {
        cuts.push_back({s, authorityEnd});
        from = authorityEnd;
      }
    }
  }
  return cuts;
}

void appendEncoded(std::string& out, char c) {
  static const char digits[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  out += '%';
  out += digits[b >> 4];
  out += digits[b & 15];
}

}  // namespace

std::string stripUriCredentials(std::string_view uri) {
  const std::string text = fullyDecoded(uri);
  const std::string_view t = text;
  // The value of a credential key goes first, with what follows it.
  const std::string_view kept = t.substr(0, credentialValueStart(t));
  const std::vector<Span> cuts = addressCuts(kept, t.rfind('@'), kept.size() < t.size());

  std::string left;
  left.reserve(kept.size());
  size_t i = 0;
  for (const Span& cut : cuts) {
    if (cut.first > i) left.append(kept.substr(i, cut.first - i));
    i = std::max(i, cut.second);
  }
  if (i < kept.size()) left.append(kept.substr(i));

  // Control bytes and bytes that are not UTF-8 written encoded.
  std::string out;
  out.reserve(left.size());
  for (size_t at = 0; at < left.size();) {
    const size_t n = charLength(left, at);
    if (isControl(left[at]) || (n == 1 && static_cast<unsigned char>(left[at]) >= 0x80))
      appendEncoded(out, left[at]);
    else
      out.append(left, at, n);
    at += n;
  }
  return out;
}

}  // namespace plat
