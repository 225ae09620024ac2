/*
 * Pins the version string that the application reports.
 */
#include <gtest/gtest.h>

#include "core/version.hpp"

TEST(Version, IsSemantic) { EXPECT_EQ(bv::app_version(), "1.0.0"); }
