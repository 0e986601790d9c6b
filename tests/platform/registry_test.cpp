/*
 * Checks the registry layer against a fixture platform that `computer()` builds from JSON, and
 * checks `RegKey` trees and lazily built hives on their own. `plat::Registry` wraps a platform or
 * a hive, opens one key at a time, and reads or writes values of the open key. Typed reads throw
 * `RegistryError` with exact texts, which the tests compare in full. `CountingHive` counts how
 * often each part of a `LazyHive` is built, so the tests can see which keys a lookup reaches. The
 * last suite feeds malformed store text to `parseRegistryJson` then `loadRegistryJson` and
 * compares the refusal messages.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "platform/common/text.h"
#include "platform/fixture/fixture_platform.h"
#include "platform/platform.h"
#include "platform/registry_json.h"
#include "support/case_names.h"

using json = nlohmann::ordered_json;

namespace {

// One small computer: typed values, ordered subkeys, access rules.
std::unique_ptr<plat::Platform> computer() {
  // A plain string becomes a string value and a plain number an integer, as the reads below show;
  // the object form sets the type explicitly. A "fail" entry makes reading that value throw the
  // given text. The empty name is the key's default value.
  json hklm = json::parse(R"({
    "SOFTWARE\\Vendor\\Product": {"values": {
      "Text": "hello", "Tiny": "ab", "Expand": {"type": "expand_sz", "data": "%SystemRoot%\\x"},
      "Number": 42, "Negative": {"type": "dword", "data": -1},
      "Blob": {"type": "binary", "hex": "01 02 0a ff"},
      "Multi": {"type": "multi_sz", "data": ["a", "b"]},
      "Other": {"type": "other", "hex": "0102"},
      "EmptyBlob": {"type": "binary", "hex": ""},
      "": "default text",
      "Broken": {"type": "sz", "data": "x", "fail": "Failed to get data for 'Broken'"}}},
    "SOFTWARE\\Vendor\\Product\\Zeta": {},
    "SOFTWARE\\Vendor\\Product\\alpha": {},
    "SOFTWARE\\Vendor\\Product\\Mid": {},
    "SOFTWARE\\Vendor\\Locked": {"openable": false},
    "SOFTWARE\\Vendor\\Locked\\Inner": {"values": {"V": "hidden"}},
    "SOFTWARE\\Vendor\\ReadOnly": {"writable": false, "values": {"V": "ro"}}
  })");
  // HKCU is present but empty, so only HKLM holds data.
  return plat::makeFixturePlatform({{"registry", {{"HKLM", hklm}, {"HKCU", json::object()}}}});
}

// Paths may start with a backslash and use any case; subkeys come back in their stored order, not
// sorted.
TEST(Registry, NamesMatchWithoutRegardToCaseAndKeepStoredOrder) {
  auto pc = computer();
  plat::Registry reg(*pc);
  ASSERT_TRUE(reg.openKeyReadOnly("\\software\\VENDOR\\product"));
  EXPECT_EQ(reg.getKeyNames(), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
  EXPECT_EQ(reg.readString("TEXT"), "hello");
  EXPECT_TRUE(reg.valueExists("number"));
  EXPECT_FALSE(reg.valueExists("nothing"));
  EXPECT_EQ(reg.readString(""), "default text");
}

// Lookups in any order, repeated, missing and after removals all find the
// key of that name.
TEST(RegKey, ChildFindsEveryNameWhateverTheOrderOfLookups) {
  // Names differ in case on purpose, so that each lookup has to match without regard to case.
  plat::RegKey key;
  for (const char* n : {"A", "b", "C", "d", "E"}) key.ensureChild(n);
  for (const char* n : {"e", "a", "c", "C", "B", "D", "a", "E"}) {
    const plat::RegKey* found = key.child(n);
    ASSERT_NE(found, nullptr) << n;
    EXPECT_TRUE(plat::sameText(found->name, n)) << n;
  }
  EXPECT_EQ(key.child("F"), nullptr);
  // A lookup of "E" just before its removal must not leave it findable afterwards.
  key.child("E");
  ASSERT_TRUE(key.removeChild("d"));
  ASSERT_TRUE(key.removeChild("E"));
  EXPECT_EQ(key.child("e"), nullptr);
  ASSERT_NE(key.child("A"), nullptr);
  // A match returns the name as stored ("C", "b"), not as asked.
  EXPECT_EQ(key.child("c")->name, "C");
  EXPECT_EQ(key.child("B")->name, "b");
}

// However deep a tree nests, freeing it takes no stack: a chain of 400,000
// keys (a store built by hand, say) goes without a crash, and so does a
// tree moved over another.
TEST(RegKey, DeepTreeIsFreedWithoutRecursion) {
  // Builds a straight chain of `depth` keys, each named "k", below an unnamed root.
  auto chain = [](size_t depth) {
    auto root = std::make_unique<plat::RegKey>();
    plat::RegKey* k = root.get();
    for (size_t i = 0; i < depth; ++i) k = &k->ensureChild("k");
    return root;
  };
  chain(400000).reset();
  auto kept = chain(3);
  *kept = std::move(*chain(400000));
  kept->subkeys.clear();
  SUCCEED();
}

TEST(Registry, TypedReadsAndTheirErrorTexts) {
  auto pc = computer();
  plat::Registry reg(*pc);
  ASSERT_TRUE(reg.openKeyReadOnly("SOFTWARE\\Vendor\\Product"));
  // An expand_sz value reads back with its %...% left as written.
  EXPECT_EQ(reg.readString("Expand"), "%SystemRoot%\\x");  // not expanded
  EXPECT_EQ(reg.readString("Missing"), "");
  EXPECT_EQ(reg.readInteger("Number"), 42);
  EXPECT_EQ(reg.readInteger("Negative"), -1);
  EXPECT_EQ(reg.readBinaryData("Blob", 16), std::string("\x01\x02\x0a\xff", 4));
  // A multi_sz value comes back as its strings, each ended by a NUL, plus a final NUL: "a", "b"
  // give 5 bytes.
  EXPECT_EQ(reg.readBinaryData("Multi", 16), std::string("a\0b\0\0", 5));
  EXPECT_EQ(reg.readBinaryData("Other", 16), std::string("\x01\x02", 2));
  EXPECT_EQ(reg.readBinaryData("Missing", 16), "");
  // An empty binary value reads as an empty string instead of raising a type error, unlike "Blob".
  EXPECT_EQ(reg.readString("EmptyBlob"), "");

  // Each case pairs a read that must throw with the exact text it must throw.
  struct Case {
    std::function<void()> read;
    const char* message;
  } cases[] = {
      {[&] { reg.readString("Number"); }, "Invalid data type for 'Number'"},
      {[&] { reg.readString("Blob"); }, "Invalid data type for 'Blob'"},
      {[&] { reg.readString("Multi"); }, "Invalid data type for 'Multi'"},
      // An integer is fetched into four bytes: a longer value fails there,
      // before its type is looked at.
      {[&] { reg.readInteger("Text"); }, "Failed to get data for 'Text'"},
      {[&] { reg.readInteger("Multi"); }, "Failed to get data for 'Multi'"},
      {[&] { reg.readInteger("Tiny"); }, "Invalid data type for 'Tiny'"},
      {[&] { reg.readInteger("Blob"); }, "Invalid data type for 'Blob'"},
      {[&] { reg.readInteger("Missing"); }, "Failed to get data for 'Missing'"},
      {[&] { reg.readBinaryData("Text", 100); }, "Invalid data type for 'Text'"},
      {[&] { reg.readBinaryData("Number", 100); }, "Invalid data type for 'Number'"},
      {[&] { reg.readBinaryData("Blob", 3); }, "Invalid data type for 'Blob'"},
      {[&] { reg.readString("Broken"); }, "Failed to get data for 'Broken'"},
  };
  // A read that returns normally is itself a failure; a thrown error must match its text exactly.
  for (const Case& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << "no error, expected " << c.message;
    } catch (const plat::RegistryError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Registry, AccessRules) {
  auto pc = computer();
  plat::Registry reg(*pc);
  // A key marked not openable also hides every key below it.
  EXPECT_FALSE(reg.openKeyReadOnly("SOFTWARE\\Vendor\\Locked"));
  EXPECT_FALSE(reg.openKeyReadOnly("SOFTWARE\\Vendor\\Locked\\Inner"));  // below a key that does not open
  EXPECT_TRUE(reg.openKeyReadOnly("SOFTWARE\\Vendor\\ReadOnly"));
  reg.closeKey();
  // A full open of a key that is not writable fails, although the read-only open above it
  // succeeded.
  EXPECT_FALSE(reg.openKey("SOFTWARE\\Vendor\\ReadOnly", false));  // all access refused
  EXPECT_FALSE(reg.openKey("SOFTWARE\\Vendor\\ReadOnly\\New", true));  // no new key under it
  // The refused create leaves no key behind in the hive.
  EXPECT_EQ(pc->hive(plat::Hive::LocalMachine).find("SOFTWARE\\Vendor\\ReadOnly\\New"), nullptr);
  // With create false, a missing key is not made.
  EXPECT_FALSE(reg.openKey("SOFTWARE\\Vendor\\Absent", false));
  EXPECT_EQ(pc->hive(plat::Hive::LocalMachine).find("SOFTWARE\\Vendor\\Absent"), nullptr);

  // A read-only open refuses writes.
  ASSERT_TRUE(reg.openKeyReadOnly("SOFTWARE\\Vendor\\Product"));
  EXPECT_THROW(reg.writeString("X", "y"), plat::RegistryError);
  reg.closeKey();
  ASSERT_TRUE(reg.openKey("SOFTWARE\\Vendor\\Product", false));
  // After a full open, the write succeeds and reads back under a name in another case.
  reg.writeString("X", "y");
  EXPECT_EQ(reg.readString("x"), "y");
}

// A path without a leading backslash is taken from the open key; one with a backslash starts again
// at the root.
TEST(Registry, RelativeOpensStartAtTheOpenKey) {
  auto pc = computer();
  plat::Registry reg(*pc);
  ASSERT_TRUE(reg.openKeyReadOnly("SOFTWARE\\Vendor"));
  ASSERT_TRUE(reg.openKeyReadOnly("Product\\Mid"));
  // The reported path has no leading backslash.
  EXPECT_EQ(reg.currentPath(), "SOFTWARE\\Vendor\\Product\\Mid");
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Vendor\\ReadOnly"));
  EXPECT_EQ(reg.readString("V"), "ro");
}

// A hive of three parts that count how often they are built.
struct CountingHive {
  // Each part names the paths it anchors and a builder that fills the shared root when one of them
  // is reached.
  plat::LazyHive hive;
  int vendorA = 0, vendorB = 0, system = 0;
  CountingHive() {
    hive.addPart({"SOFTWARE\\Vendor\\A"}, [this](plat::RegKey& root) {
      ++vendorA;
      root.ensureChild("SOFTWARE").ensureChild("Vendor").ensureChild("A").ensureChild("Key").setValue(
          {"V", plat::RegType::Sz, "a", 0, {}});
    });
    hive.addPart({"SOFTWARE\\Vendor\\B"}, [this](plat::RegKey& root) {
      ++vendorB;
      root.ensureChild("SOFTWARE").ensureChild("Vendor").ensureChild("B");
    });
    // Two anchors: one under the first part's key.
    hive.addPart({"SYSTEM\\X", "SOFTWARE\\Vendor\\A\\Deep"}, [this](plat::RegKey& root) {
      ++system;
      root.ensureChild("SYSTEM").ensureChild("X");
      root.ensureChild("SOFTWARE").ensureChild("Vendor").ensureChild("A").ensureChild("Deep");
    });
  }
  // Build counts in the order: vendor A, vendor B, system.
  std::vector<int> built() const { return {vendorA, vendorB, system}; }
};

TEST(LazyHive, AReadBuildsOnlyThePartsOnItsWayOncePerRefresh) {
  CountingHive c;
  plat::Registry reg(c.hive);
  ASSERT_TRUE(reg.openKeyReadOnly("software\\VENDOR\\a\\key"));
  EXPECT_EQ(reg.readString("V"), "a");
  // Opening A\Key builds only the part anchored at Vendor\A; reopening it builds nothing more.
  EXPECT_EQ(c.built(), (std::vector<int>{1, 0, 0}));
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Vendor\\A\\Key"));
  EXPECT_EQ(c.built(), (std::vector<int>{1, 0, 0}));

  // Listing a key lists what every part puts below it.
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Vendor"));
  EXPECT_EQ(c.built(), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(reg.getKeyNames(), (std::vector<std::string>{"A", "B"}));
  // Listing Vendor builds B, and the third part too, because its anchor Vendor\A\Deep lies below
  // Vendor.
  EXPECT_EQ(c.built(), (std::vector<int>{1, 1, 1}));

  // A refresh drops every part; the next read builds what it reaches anew.
  c.hive.reset();
  // After the reset only the part on the way to B is built again, so its count goes to 2.
  EXPECT_NE(c.hive.find("SOFTWARE\\Vendor\\B"), nullptr);
  EXPECT_EQ(c.built(), (std::vector<int>{1, 2, 1}));
}

// For each case a new hive opens the path and the test checks which parts were built.
TEST(LazyHive, KeysAboveAnUnbuiltPartOpenAndListIt) {
  struct Case {
    const char* open;
    bool lists;
    std::vector<int> built;
  } cases[] = {
      {"SYSTEM", false, {0, 0, 1}},             // made only by the third part
      {"SYSTEM\\X\\Missing", false, {0, 0, 1}},
      {"SOFTWARE\\Vendor\\A\\Deep", false, {1, 0, 1}},
      {"SOFTWARE", true, {1, 1, 1}},
  };
  for (const auto& t : cases) {
    CountingHive c;
    plat::Registry reg(c.hive);
    const bool opened = reg.openKeyReadOnly(t.open);
    // Every path opens except the one containing "Missing".
    EXPECT_EQ(opened, std::string(t.open).find("Missing") == std::string::npos) << t.open;
    if (t.lists) {
      EXPECT_TRUE(reg.hasSubKeys());
    }
    EXPECT_EQ(c.built(), t.built) << t.open;
  }
}

// An unknown type, an array used as a plain value, and a missing fixture file each throw
// `runtime_error`.
TEST(FixtureLoader, RejectsUnknownTypesAndBadValues) {
  auto bad = [](const char* text) {
    return plat::makeFixturePlatform({{"registry", {{"HKLM", json::parse(text)}}}});
  };
  EXPECT_THROW(bad(R"({"K": {"values": {"V": {"type": "qword", "data": 1}}}})"), std::runtime_error);
  EXPECT_THROW(bad(R"({"K": {"values": {"V": [1, 2]}}})"), std::runtime_error);
  EXPECT_THROW(plat::loadFixturePlatform("/nonexistent/computer.json"), std::runtime_error);
}

}  // namespace

namespace {

// Data of the wrong JSON kind for its declared type is refused; an expand_sz given a string is
// accepted.
TEST(FixtureLoader, DataMustFitTheType) {
  auto load = [](const char* text) {
    return plat::makeFixturePlatform({{"registry", {{"HKLM", json::parse(text)}}}});
  };
  EXPECT_THROW(load(R"({"K": {"values": {"V": {"type": "dword", "data": "12"}}}})"), std::runtime_error);
  EXPECT_THROW(load(R"({"K": {"values": {"V": {"type": "sz", "data": 12}}}})"), std::runtime_error);
  EXPECT_NO_THROW(load(R"({"K": {"values": {"V": {"type": "expand_sz", "data": "%x%"}}}})"));
}

}  // namespace

namespace {

// A store's text that registry JSON cannot hold, and what its error says:
// the value's name, its key and the kind of what was found, never the whole
// of it (a value nested a million levels deep overflowed the stack printing
// itself), and text nested without end is refused before it is parsed.
struct RefusedJson {
  // Label of the case.
  const char* what;
  // The store text to load.
  std::string text;
  // The exact error text expected.
  std::string message;
};

// Prints a case by its label alone, so a failing case does not print a million-character text.
void PrintTo(const RefusedJson& c, std::ostream* os) { *os << c.what; }

// All the opens, then all the closes: nested("[", "]", 2) gives "[[]]".
std::string nested(const char* open, const char* close, size_t levels) {
  std::string s;
  for (size_t i = 0; i < levels; ++i) s += open;
  for (size_t i = 0; i < levels; ++i) s += close;
  return s;
}

// A JSON array of `items` copies of 12345: longArray(2) gives "[12345,12345]".
std::string longArray(size_t items) {
  std::string s = "[";
  for (size_t i = 0; i < items; ++i) s += i ? ",12345" : "12345";
  return s + "]";
}

class RegistryJsonRefused : public ::testing::TestWithParam<RefusedJson> {};

// The text is parsed, then loaded into an empty root; either step may throw, and the message must
// match exactly.
TEST_P(RegistryJsonRefused, MessageNamesTheValueAndItsKind) {
  const RefusedJson& c = GetParam();
  plat::RegKey root;
  try {
    plat::loadRegistryJson(root, plat::parseRegistryJson(c.text));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

// Longer than the 64 characters that a message keeps of a name; the rest is replaced by "...".
const std::string kLongName(100, 'n');

// Both nesting cases stop at the limit of 16 levels; the array cases name only the kind "an
// array", not its 20,000 items.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryJsonRefused,
    ::testing::Values(
        RefusedJson{"value nested a million levels deep",
                    R"({"k": {"values": {"v": )" + nested("[", "]", 1000000) + "}}}",
                    "registry JSON nested more than 16 levels deep"},
        RefusedJson{"data nested a million levels deep",
                    R"({"k": {"values": {"v": {"type": "dword", "data": )" + nested("{\"a\":", "}", 1000000) + "}}}}",
                    "registry JSON nested more than 16 levels deep"},
        RefusedJson{"value that is a long array", R"({"Software\\Q": {"values": {"V": )" + longArray(20000) + "}}}",
                    "bad registry value 'V' of key 'Software\\Q': an array"},
        RefusedJson{"dword data that is an array",
                    R"({"K": {"values": {"V": {"type": "dword", "data": )" + longArray(20000) + "}}}}",
                    "registry value 'V' of key 'K' of type dword has data that is an array"},
        RefusedJson{"long type and value names",
                    R"({"K": {"values": {")" + kLongName + R"(": {"type": ")" + kLongName + R"("}}}})",
                    "bad type '" + kLongName.substr(0, 64) + "...' of registry value '" + kLongName.substr(0, 64) +
                        "...' of key 'K'"}),
    testsupport::nameFrom(&RefusedJson::what));

}  // namespace
