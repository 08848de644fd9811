#pragma once
// Semantic versions (major.minor.patch, an optional pre-release after "-", optional build
// metadata after "+"), ordered by precedence: build metadata plays no part, a pre-release sorts
// before its release, and pre-release identifiers compare numerically when both are numbers.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manifest {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // "beta.2" as {"beta", "2"}
  std::string build;                     // after "+", ignored in comparisons

  // The version as written, pre-release and build included.
  std::string text() const;
  // Precedence; equal precedence with different build metadata compares equivalent.
  friend std::weak_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// A version of the form above with no leading zeros in numbers and no empty identifier; none
// for anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace manifest
