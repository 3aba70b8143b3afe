// The library's version: the header's macros agree with one another and
// with what the library itself answers.
#include <korvane/k_version.h>

#include "support.h"

#include <string>

namespace {

TEST(Version, TheLibraryAnswersItsHeadersVersion) {
    const std::string parts = std::to_string(KORVANE_VERSION_MAJOR) + "." + std::to_string(KORVANE_VERSION_MINOR) +
                              "." + std::to_string(KORVANE_VERSION_PATCH);
    EXPECT_EQ(parts, KORVANE_VERSION_STRING);
    ASSERT_NE(k_version(), nullptr);
    EXPECT_STREQ(k_version(), KORVANE_VERSION_STRING);
    EXPECT_EQ(k_version_number(), KORVANE_VERSION);
    EXPECT_EQ(KORVANE_VERSION, KORVANE_VERSION_MAJOR * 10000 + KORVANE_VERSION_MINOR * 100 + KORVANE_VERSION_PATCH);
}

} // namespace
