/*
 * Checks how user names are removed from paths in free text. build_rules turns an optional home
 * folder into a table of parent folders plus the known user name, and redact_paths uses that table
 * to find the name after each matching folder and put <user> in its place. The first suite
 * compares the tables themselves, the second runs both steps in order on sample texts. A last test
 * covers the shared table that ensure_rules returns.
 */
#include "platform/path_redaction.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace platform::path_redaction {
namespace {

using Kind = DrivePrefix::Kind;

PathRule rule(std::vector<std::string> components, DrivePrefix drive) {
  return PathRule{std::move(components), drive};
}

// The rules expected for every home folder, even when there is none. Users is listed twice because
// a path without a drive and a path with any drive letter are separate rules, and they match
// differently: the one with a drive ignores letter case, the one without is exact.
const std::vector<PathRule> kFixed = {
    rule({"Users"}, DrivePrefix::none()),
    rule({"home"}, DrivePrefix::none()),
    rule({"media"}, DrivePrefix::none()),
    rule({"Users"}, DrivePrefix::any_letter()),
};

// The table comparison depends on order, so the rule derived from the home folder has to come
// last, after the fixed ones.
std::vector<PathRule> fixed_plus(PathRule extra) {
  std::vector<PathRule> rules = kFixed;
  rules.push_back(std::move(extra));
  return rules;
}

// The home folder is absent when it could not be found. The expected value holds the complete rule
// list and the known user name, which is also absent when the path yields none.
struct BuildCase {
  const char* name;
  std::optional<std::string> home;
  PathRedactionRules expected;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuildRules : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildRules, BuildsTheTable) { EXPECT_EQ(build_rules(GetParam().home), GetParam().expected); }

// The last segment becomes the name and the segments before it become a rule. "/var/lib/svc" adds
// var, lib and gives svc. "/home/alice" adds nothing because its rule is already fixed, but
// C:\Users\bob does add one, as a given letter differs from any letter. With a single segment, as
// in "/root", there is a name but no folder to make a rule from. A bare root or drive, an empty
// string and a path ending in ".." give neither.
INSTANTIATE_TEST_SUITE_P(
    Homes, BuildRules,
    testing::Values(
        BuildCase{"NoHome", std::nullopt, {kFixed, std::nullopt}},
        BuildCase{"LinuxHomeEqualsAFixedRule", "/home/alice", {kFixed, "alice"}},
        BuildCase{"TrailingSlash", "/home/alice/", {kFixed, "alice"}},
        BuildCase{"OtherFolder", "/var/lib/svc", {fixed_plus(rule({"var", "lib"}, DrivePrefix::none())), "svc"}},
        BuildCase{"WindowsProfile", "C:\\Users\\bob", {fixed_plus(rule({"Users"}, DrivePrefix::given('C'))), "bob"}},
        BuildCase{"LongPathPrefix", "\\\\?\\d:\\Users\\bob",
                  {fixed_plus(rule({"Users"}, DrivePrefix::given('D'))), "bob"}},
        BuildCase{"DotSegmentsDropped", "/./home/./carol", {kFixed, "carol"}},
        BuildCase{"OneSegment", "/root", {kFixed, "root"}},
        BuildCase{"DriveAndName", "D:\\bob", {kFixed, "bob"}},
        BuildCase{"BareDrive", "C:\\", {kFixed, std::nullopt}},
        BuildCase{"DotDot", "/home/..", {kFixed, std::nullopt}},
        BuildCase{"Root", "/", {kFixed, std::nullopt}},
        BuildCase{"Empty", "", {kFixed, std::nullopt}}),
    [](const testing::TestParamInfo<BuildCase>& param_info) { return std::string(param_info.param.name); });

// The home folder is an input here because the same text can give different results once the user
// name is known.
struct RedactCase {
  const char* name;
  std::optional<std::string> home;
  std::string text;
  std::string expected;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const RedactCase& c, std::ostream* os) { *os << c.name; }

class RedactPaths : public testing::TestWithParam<RedactCase> {};

TEST_P(RedactPaths, ReplacesUserNames) {
  // The table comes from build_rules and is not written by hand, so these cases also prove that
  // the two functions agree on its meaning.
  const PathRedactionRules rules = build_rules(GetParam().home);
  EXPECT_EQ(redact_paths(GetParam().text, rules), GetParam().expected);
}

// Used to exceed the length limit for names with spaces. "a " plus 62 letters makes 64 characters
// and is replaced whole, while "a " plus these 65 makes 67, so just the "a" goes. A name without
// spaces has no such limit here: 130 characters are taken whole.
const std::string k65(65, 'x');

// A name with spaces is taken whole if a separator follows directly: "/home/John Smith/docs"
// becomes "/home/<user>/docs", but "/home/John Smith" at the end keeps " Smith", since those words
// could be ordinary text. Knowing the name removes the doubt, so "Jane Doe said hi" loses both
// words when the home folder ends in Jane Doe. A known name must also end where it matches: alice
// does not match in alice.smith, and the general scan then takes the longer name. Separators may
// be doubled backslashes or percent-encoded, and they stay as written.
INSTANTIATE_TEST_SUITE_P(
    Texts, RedactPaths,
    testing::Values(
        RedactCase{"Empty", std::nullopt, "", ""},
        RedactCase{"NoPath", std::nullopt, "nothing to see here", "nothing to see here"},
        RedactCase{"WindowsDrive", std::nullopt, "open C:\\Users\\alice\\file.txt failed",
                   "open C:\\Users\\<user>\\file.txt failed"},
        RedactCase{"DriveRuleIgnoresCase", std::nullopt, "c:\\users\\alice\\x", "c:\\users\\<user>\\x"},
        RedactCase{"DrivelessIsExact", std::nullopt, "\\users\\alice\\x", "\\users\\alice\\x"},
        RedactCase{"DriveAfterLetterStartsNothing", std::nullopt, "xc:\\users\\bob", "xc:\\users\\bob"},
        RedactCase{"Driveless", std::nullopt, "\\Users\\bob\\x", "\\Users\\<user>\\x"},
        RedactCase{"UnixHome", std::nullopt, "read /home/bob/.config/x", "read /home/<user>/.config/x"},
        RedactCase{"MacUsersAndMedia", std::nullopt, "/Users/ann and /media/bob/usb",
                   "/Users/<user> and /media/<user>/usb"},
        RedactCase{"DoubledBackslashes", std::nullopt, R"({"p":"C:\\Users\\bob\\x"})",
                   R"({"p":"C:\\Users\\<user>\\x"})"},
        RedactCase{"PercentEncoded", std::nullopt, "file:///C:%5CUsers%5cbob%2Fx",
                   "file:///C:%5CUsers%5c<user>%2Fx"},
        RedactCase{"PercentSlashHome", std::nullopt, "x%2Fhome%2Fbob", "x%2Fhome%2F<user>"},
        RedactCase{"SlashAfterBackslashEndsRun", std::nullopt, "C:\\/Users/bob", "C:\\/Users/<user>"},
        RedactCase{"DoubleSlashIsNoRun", std::nullopt, "/home//bob", "/home//bob"},
        RedactCase{"EmptyName", std::nullopt, "/home/", "/home/"},
        RedactCase{"TrailingPunctuation", std::nullopt, "(see /home/bob).", "(see /home/<user>)."},
        RedactCase{"ColonEndsName", std::nullopt, "/home/bob:12", "/home/<user>:12"},
        RedactCase{"TabEndsName", std::nullopt, "/home/bob\tx", "/home/<user>\tx"},
        RedactCase{"SpacedNameBeforeSeparator", std::nullopt, "/home/John Smith/docs",
                   "/home/<user>/docs"},
        RedactCase{"SpacedNameAtEnd", std::nullopt, "/home/John Smith", "/home/<user> Smith"},
        RedactCase{"WordsAfterName", std::nullopt, "/home/bob and more", "/home/<user> and more"},
        RedactCase{"SpaceBeforeSeparator", std::nullopt, "/home/John Smith /x", "/home/<user> Smith /x"},
        RedactCase{"PunctuationAfterSpace", std::nullopt, "/home/a -b/x", "/home/<user> -b/x"},
        RedactCase{"OtherWhiteSpace", std::nullopt, "/home/a\xC2\xA0" "b/x", "/home/<user>\xC2\xA0" "b/x"},
        RedactCase{"NonAsciiLettersKeepNameClean", std::nullopt, "/home/J\xC3\xB6rg M\xC3\xBCller/x",
                   "/home/<user>/x"},
        RedactCase{"SpacedNameWithinLimit", std::nullopt, "/home/a " + std::string(62, 'b') + "/x",
                   "/home/<user>/x"},
        RedactCase{"SpacedNameOverLimit", std::nullopt, "/home/a " + k65 + "/x",
                   "/home/<user> " + k65 + "/x"},
        RedactCase{"LongNameWithoutSpaces", std::nullopt, "/home/" + k65 + k65 + "/x", "/home/<user>/x"},
        RedactCase{"TwoPaths", std::nullopt, "/home/a/x and C:\\Users\\b", "/home/<user>/x and C:\\Users\\<user>"},
        RedactCase{"KnownNameTakenWhole", "C:\\Users\\Jane Doe", "C:\\Users\\Jane Doe said hi",
                   "C:\\Users\\<user> said hi"},
        RedactCase{"KnownNameIgnoresCaseWithDrive", "C:\\Users\\Jane Doe", "c:\\USERS\\jane doe (x)",
                   "c:\\USERS\\<user> (x)"},
        RedactCase{"KnownNamePercentEncoded", "C:\\Users\\Jane Doe", "file:///Users/Jane%20Doe/x",
                   "file:///Users/<user>/x"},
        RedactCase{"KnownNameExactWithoutDrive", "/home/Jane Doe", "/home/jane doe said",
                   "/home/<user> doe said"},
        RedactCase{"KnownNameNeedsAnEnd", "/home/alice", "/home/alice.smith/x", "/home/<user>/x"},
        RedactCase{"HomeRuleOfOtherFolder", "/var/lib/svc", "/var/lib/svc/data /var/lib/other",
                   "/var/lib/<user>/data /var/lib/<user>"},
        RedactCase{"HomeRuleLetterOnly", "D:\\Profiles\\bob", "D:\\Profiles\\bob E:\\Profiles\\bob",
                   "D:\\Profiles\\<user> E:\\Profiles\\bob"}),
    [](const testing::TestParamInfo<RedactCase>& param_info) { return std::string(param_info.param.name); });

TEST(EnsureRules, BuildsOnceFromTheProfileFolder) {
  const PathRedactionRules& first = ensure_rules();
  // Equal addresses prove that both calls return one shared table and not two equal copies, so a
  // caller may keep the reference between calls.
  EXPECT_EQ(&first, &ensure_rules());
  // Compares by value, because the profile folder depends on the machine that runs the test and no
  // fixed table could be expected here.
  EXPECT_EQ(first, init_rules());
}

}  // namespace
}  // namespace platform::path_redaction
