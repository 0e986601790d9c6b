/*
 * Checks that FixtureWmi, built from JSON, answers query with one WmiRow per listed object, in
 * file order, and that findProperty and WmiValue render each JSON kind as text. These expectations
 * match class and property names regardless of case. The second test covers when query throws
 * WmiError, and shows that a nested object is refused while the fixture is built.
 */
#include "platform/wmi.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/fixture/fixture_wmi.h"

using json = nlohmann::ordered_json;

namespace {

TEST(FixtureWmi, RowsInOrderWithEveryValueKind) {
  plat::FixtureWmi wmi(json::parse(R"({"classes": {"Win32_BIOS": [
      {"Text": "x", "Int": -7, "Bool": false, "Real": 0.25, "Null": null, "Arr": ["a", 2]},
      {"Text": "y"}]}})"));
  auto rows = wmi.query("win32_bios");
  ASSERT_EQ(rows.size(), 2u);
  const plat::WmiRow& r = rows[0];
  EXPECT_EQ(plat::findProperty(r, "text")->toText(), "x");
  EXPECT_EQ(plat::findProperty(r, "Int")->toText(), "-7");
  EXPECT_EQ(plat::findProperty(r, "Bool")->toText(), "False");
  EXPECT_EQ(plat::findProperty(r, "Real")->toText(), "0.25");
  EXPECT_TRUE(plat::findProperty(r, "Null")->isNull());
  const plat::WmiValue* arr = plat::findProperty(r, "Arr");
  ASSERT_EQ(arr->kind, plat::WmiValue::Kind::Array);
  EXPECT_EQ(arr->items.at(1).toText(), "2");
  // A key absent from a row gives nullptr, not a Null value.
  EXPECT_EQ(plat::findProperty(rows[1], "Int"), nullptr);
  EXPECT_EQ(plat::findProperty(rows[1], "Text")->toText(), "y");
}

TEST(FixtureWmi, UnavailableOrUnknownClassRaises) {
  // A default json is null and has no "classes", so the query throws rather than returning no
  // rows.
  plat::FixtureWmi none{json()};
  EXPECT_THROW(none.query("Win32_BIOS"), plat::WmiError);
  plat::FixtureWmi off(json::parse(R"({"available": false, "classes": {"A": []}})"));
  EXPECT_THROW(off.query("A"), plat::WmiError);
  plat::FixtureWmi on(json::parse(R"({"classes": {"A": []}})"));
  EXPECT_TRUE(on.query("A").empty());
  EXPECT_THROW(on.query("B"), plat::WmiError);
  EXPECT_THROW(plat::FixtureWmi(json::parse(R"({"classes": {"A": [{"P": {"nested": 1}}]}})")), std::runtime_error);
}

}  // namespace
