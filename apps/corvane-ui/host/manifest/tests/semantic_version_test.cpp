/*
 * Checks that versions survive parsing and printing unchanged, that malformed text is refused, and
 * that ordering follows semantic versioning precedence.
 */
#include "manifest/semantic_version.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using manifest::parse_semantic_version;
using manifest::SemanticVersion;

TEST(SemanticVersionText, ParsesPreReleaseAndBuildAndRefusesMalformedForms) {
  const std::string_view good[] = {"1.0.1", "1.0.1-beta", "1.0.1-beta.2", "1.0.1-0.3.7",
                                   "1.0.1-x-y.z", "1.0.1+build.5", "1.0.1-rc.1+sha.abc"};
  for (auto text : good) {
    auto version = parse_semantic_version(text);
    ASSERT_TRUE(version) << text;
    EXPECT_EQ(version->text(), text);
  }
  EXPECT_EQ(parse_semantic_version("2.3.4-alpha.10+b"),
            (SemanticVersion{2, 3, 4, {"alpha", "10"}, "b"}));
  // The last entry is 2^64, one more than a 64-bit number can hold, so overflow is refused and not
  // wrapped. "1.0.1-01" fails for the leading zero of a numeric identifier.
  const std::string_view bad[] = {"1.0.0/../../x", "v1.0.1", "1.0.1-", "1.0.1+", "1.0.1-beta..1",
                                  "1.0.1-01", "1.0.1-bet@", "1.0.1+a+b", " 1.0.1", "1.0.1 ",
                                  "1.-1.0", "18446744073709551616.0.0"};
  for (auto text : bad) EXPECT_EQ(parse_semantic_version(text), std::nullopt) << text;
}

// Numeric identifiers compare as numbers, so beta.2 is below beta.11, and they rank below words,
// so alpha.1 is below alpha.beta.
TEST(SemanticVersionOrder, FollowsPrecedenceAndIgnoresBuildMetadata) {
  // Each is lower than the next.
  const std::string_view ascending[] = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1-alpha", "1.0.1", "1.0.10", "1.2.0", "2.0.0"};
  std::vector<SemanticVersion> versions;
  for (auto text : ascending) versions.push_back(*parse_semantic_version(text));
  for (std::size_t i = 0; i + 1 < versions.size(); ++i) {
    EXPECT_LT(versions[i], versions[i + 1]) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(versions[i + 1], versions[i]);
  }
  // Ordering ignores build metadata but == does not, so the two operators must not be used in
  // place of each other.
  EXPECT_TRUE(is_eq(*parse_semantic_version("1.0.1+a") <=> *parse_semantic_version("1.0.1+b")));
  EXPECT_FALSE(*parse_semantic_version("1.0.1+a") == *parse_semantic_version("1.0.1+b"));
}

}  // namespace
