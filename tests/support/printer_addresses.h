#pragma once
// Device addresses that carry credentials, for the printer tests: every
// shape in which one has been seen, and seeded random compositions of them
// (one address wrapped in another, encoded or not), each with the user
// names and passwords it carries.
#include <string>
#include <vector>

namespace testsupport {

struct AddressCase {
  std::string what;
  std::string address;
  std::vector<std::string> secrets;
};

// One case per shape.
std::vector<AddressCase> addressShapes();
// `count` compositions made from `seed`: the same for the same seed.
std::vector<AddressCase> composedAddresses(unsigned seed, size_t count);
// The same, with passwords that hold several delimiters of addresses
// ("?", "#", "/", "@", ":", "&", "=", ...) between runs of text, so that
// what follows one may read as an address of its own ("?SecretPw:x").
std::vector<AddressCase> hostileAddresses(unsigned seed, size_t count);

// "q0000", "q0001", ...: queue names that sort in case order.
std::string queueName(size_t index);

// Fails the test when the port of `line` ("name=port") holds any form of
// any secret of `c`: as it stands, percent-encoded (reserved characters or
// every byte), letters and hex digits of either case, or any four of its
// letters and digits in a row that the address holds nowhere else.
void expectNoSecretInLine(const AddressCase& c, const std::string& line);

}  // namespace testsupport
