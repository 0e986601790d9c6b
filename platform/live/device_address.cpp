#include "platform/live/device_address.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/common/text.h"

namespace plat {

namespace {

std::string decodedOnce(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexDigitValue(s[i + 1]) >= 0 && hexDigitValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigitValue(s[i + 1]) * 16 + hexDigitValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Decoded until nothing is left to decode, so that an address encoded twice
// ("%2540") hides nothing. Every round that changes the text shortens it.
std::string fullyDecoded(std::string_view s) {
  std::string text(s);
  for (;;) {
    std::string next = decodedOnce(text);
    if (next == text) return text;
    text = std::move(next);
  }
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

// One "scheme:" in the text, and the authority that follows it.
struct Marker {
  size_t nameStart;
  size_t authorityStart;
  bool slashes;  // written "scheme://"
};

std::vector<Marker> findMarkers(std::string_view t) {
  std::vector<Marker> markers;
  for (size_t colon = t.find(':'); colon != std::string_view::npos; colon = t.find(':', colon + 1)) {
    size_t name = colon;
    while (name > 0 && isSchemeChar(t[name - 1])) --name;
    if (t.substr(colon, 3) == "://") {
      markers.push_back({name, colon + 3, true});
      continue;
    }
    // Without "//" only a name that stands where an address may begin
    // counts ("beh:/1/3/5/smb:u:p@h/q"; not the "u" of "u:p").
    if (name == colon || !isAlpha(t[name]) || !opensName(t, name)) continue;
    const size_t start = colon + 1 < t.size() && t[colon + 1] == '/' ? colon + 2 : colon + 1;
    markers.push_back({name, start, false});
  }
  return markers;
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

// What to cut for the address that starts at `m`: its user information,
// which may hold "/", "?" and "#" and so run past where the authority
// seems to end, and a "//" authority whose rest is not host and port.
void cutUserInformation(std::string_view t, const Marker& m, size_t regionEnd, std::vector<Span>& cuts) {
  const size_t s = m.authorityStart;
  if (s > t.size()) return;
  const size_t authorityEnd = findFirstOf(t, "/?#", s);
  // An address inside another's query ends its path at that query's "&".
  const size_t queryStart = findFirstOf(t, "?#&", authorityEnd);
  std::string_view authority = t.substr(s, authorityEnd - s);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const bool understood = isHostAndPort(authority);
  size_t userEnd = std::string_view::npos;
  for (size_t p = s; p < regionEnd; ++p) {
    if (t[p] != '@') continue;
    if (p >= queryStart && understood) {
      // In a query an "@" may be part of a value ("serial=1@2"); it ends
      // user information only where no "key=" stands before it.
      const size_t seg = t.find_last_of("?&;#", p);
      if (t.substr(seg + 1, p - seg - 1).find('=') != std::string_view::npos) continue;
    }
    userEnd = p;
  }
  if (userEnd != std::string_view::npos) cuts.push_back({s, userEnd + 1});
  if (!understood && m.slashes) cuts.push_back({s, authorityEnd});
}

constexpr std::array<const char*, 9> kCredentialKeys = {"user",  "username", "password", "passwd", "pass",
                                                        "pwd",   "token",    "key",      "secret"};

// The "=" of a "key=" that starts right after t[p]; npos when none does.
size_t keyAfter(std::string_view t, size_t p) {
  size_t k = p + 1;
  while (k < t.size() && isKeyChar(t[k])) ++k;
  return k > p + 1 && k < t.size() && t[k] == '=' ? k : std::string_view::npos;
}

// Where the value that starts at `from` ends: at the next "key=" of the
// query, so that a value holding "&" or "?" goes whole.
size_t valueEnd(std::string_view t, size_t from) {
  for (size_t p = findFirstOf(t, "?&;#", from); p < t.size(); p = findFirstOf(t, "?&;#", p + 1))
    if (keyAfter(t, p) != std::string_view::npos) return p;
  return t.size();
}

void cutCredentialValues(std::string_view t, std::vector<Span>& cuts) {
  for (size_t p = findFirstOf(t, "?&;#", 0); p < t.size(); p = findFirstOf(t, "?&;#", p + 1)) {
    const size_t eq = keyAfter(t, p);
    if (eq == std::string_view::npos) continue;
    const std::string_view key = t.substr(p + 1, eq - p - 1);
    const bool secret = std::any_of(kCredentialKeys.begin(), kCredentialKeys.end(),
                                    [&](const char* name) { return sameText(key, name); });
    if (secret) cuts.push_back({eq + 1, valueEnd(t, eq + 1)});
  }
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
  const std::vector<Marker> markers = findMarkers(t);
  std::vector<Span> cuts;
  for (const Marker& m : markers) {
    // An address ends where the next one begins past its authority
    // (one that begins inside it, "ipp://a@b://...", is part of it).
    const size_t authorityEnd = findFirstOf(t, "/?#", std::min(m.authorityStart, t.size()));
    size_t regionEnd = t.size();
    for (const Marker& n : markers)
      if (n.nameStart >= authorityEnd && n.nameStart > m.nameStart) {
        regionEnd = n.nameStart;
        break;
      }
    cutUserInformation(t, m, regionEnd, cuts);
  }
  cutCredentialValues(t, cuts);
  std::sort(cuts.begin(), cuts.end());

  // What is left, with control bytes and stray non-UTF-8 bytes encoded.
  std::string out;
  size_t i = 0;
  auto copyUpTo = [&](size_t end) {
    while (i < end) {
      const size_t n = std::min(charLength(t, i), end - i);
      if (isControl(t[i]) || (n == 1 && static_cast<unsigned char>(t[i]) >= 0x80))
        appendEncoded(out, t[i]);
      else
        out.append(t.substr(i, n));
      i += n;
    }
  };
  for (const Span& cut : cuts) {
    copyUpTo(cut.first);
    i = std::max(i, cut.second);
  }
  copyUpTo(t.size());
  return out;
}

}  // namespace plat
