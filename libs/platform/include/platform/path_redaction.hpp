#pragma once
// Path redaction: the user-name folder of every path into a home folder found in a free text
// becomes "<user>". Knows Windows paths with and without a drive letter, Unix home paths, doubled
// backslashes (as inside JSON strings) and percent-encoded separators (as inside file URLs), and
// the current user's own name, so that a name with spaces or punctuation is replaced whole.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::path_redaction {

inline constexpr std::string_view kUserMarker = "<user>";

// What must stand before a rule's first component.
struct DrivePrefix {
  enum class Kind { None, AnyLetter, Letter };
  Kind kind = Kind::None;
  char letter = 0;  // upper case, for Letter only

  static DrivePrefix none() { return {}; }
  static DrivePrefix any_letter() { return {Kind::AnyLetter, 0}; }
  static DrivePrefix given(char upper) { return {Kind::Letter, upper}; }
  friend bool operator==(const DrivePrefix&, const DrivePrefix&) = default;
};

// The folders between the root and the user-name folder. Components of a rule without a drive
// compare exactly, those of a rule with a drive without regard to ASCII case.
struct PathRule {
  std::vector<std::string> components;
  DrivePrefix drive;
  friend bool operator==(const PathRule&, const PathRule&) = default;
};

struct PathRedactionRules {
  std::vector<PathRule> rules;
  std::optional<std::string> home_user;  // the last component of the user's home folder
  friend bool operator==(const PathRedactionRules&, const PathRedactionRules&) = default;
};

// The four fixed rules, then the home folder's own rule unless it equals one of them.
PathRedactionRules build_rules(const std::optional<std::string>& home);

// Determines the home folder (the per-user folder lookup's profile folder: $HOME, else the passwd
// entry) and builds the rules from it.
PathRedactionRules init_rules();

// Builds the process's rule table once; concurrent first callers wait for the one build.
const PathRedactionRules& ensure_rules();

// The text with every recognised user name replaced, using the process's rule table.
std::string redact_paths(std::string_view text);

// The same with a given table.
std::string redact_paths(std::string_view text, const PathRedactionRules& rules);

}  // namespace platform::path_redaction
