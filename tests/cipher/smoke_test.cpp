/*
 * Decodes one known stored setting text as a quick end-to-end check.
 */
#include <gtest/gtest.h>
#include "cipher/hcmngr.h"
TEST(Smoke, Decode) { EXPECT_EQ(qzcrypt::DecodeStoredSetting("bv1WLGnJ07cDGIA=", "Amber Quill Over Harbor"), "english.lng"); }
