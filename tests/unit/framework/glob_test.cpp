#include "framework/glob.hpp"

#include <gtest/gtest.h>

namespace framework {
namespace {

TEST(GlobMatch, MatchesAnyRunOfCharactersAtEachStar) {
    EXPECT_TRUE(glob_matches("*", "https://a.test/"));
    EXPECT_TRUE(glob_matches("*", ""));
    EXPECT_TRUE(glob_matches("https://*.test/*", "https://a.b.test/x"));
    EXPECT_FALSE(glob_matches("https://*.test/*", "http://a.test/x"));
    EXPECT_TRUE(glob_matches("exact", "exact"));
    EXPECT_FALSE(glob_matches("exact", "exactly"));
    EXPECT_TRUE(glob_matches("a*b*c", "a--b--b--c"));
    EXPECT_FALSE(glob_matches("a*b*c", "a--c--b"));
}

} // namespace
} // namespace framework
