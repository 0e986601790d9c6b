#pragma once
// A print queue's device address as it may be shown: without the user
// names, passwords and tokens it may carry.
#include <string>
#include <string_view>

namespace plat {

// The address, percent-decoded, without credentials: the user information
// of every address in it, however deeply wrapped ("beh:/1/3/5/ipp://u:p@h/q"
// gives "beh:/1/3/5/ipp://h/q"), written with or without "//", encoded or
// not, and the values of query keys that carry credentials (user, username,
// password, passwd, pass, pwd, token, key, secret, in any case). A password
// may hold any character once decoded, so where it cannot be told apart
// from what follows, that goes with it: user information with a password
// runs to the last "@" of the address, a credential value to its end. An
// authority written with "//" that cannot be read as host and port is left
// out rather than copied. Control bytes and bytes that are not UTF-8 are
// written percent-encoded. Stripping the result again gives it unchanged;
// the time grows with the length, not its square.
std::string stripUriCredentials(std::string_view uri);

}  // namespace plat
