#pragma once
// Names of parameterised test cases, made from each case's own
// description: the same on every build (never bytes or addresses), and
// usable as they stand with ctest -R and --gtest_filter.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace testsupport {

// "Intel 6/8 brand index 1" -> "Intel_6_8_brand_index_1": letters and
// digits kept, every run of other characters one "_", none at either end.
std::string caseName(std::string_view description);

// The name generator of a table whose cases describe themselves in
// `field`: INSTANTIATE_TEST_SUITE_P(Table, Suite, Values(...), nameFrom(&Case::what)).
template <class Case, class Text>
auto nameFrom(Text Case::*field) {
  return [field](const ::testing::TestParamInfo<Case>& info) { return caseName(info.param.*field); };
}

}  // namespace testsupport
