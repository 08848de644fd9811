/*
 * Table tests for the log filter, from text to decision. The first suite feeds parse_filter an
 * optional text and compares both halves of its result, the directives kept and one message for
 * each piece ignored. The second suite parses a text and asks the resulting filter whether an
 * event of a given level and target passes. Both are value-parameterized, so a new rule is covered
 * by adding a row.
 */
#include "host_logging/filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace host_logging {
namespace {

using platform::log::Level;

// An absent value and an empty text are separate inputs that must give the same result, hence the
// optional.
struct ParseCase {
  const char* name;
  std::optional<std::string> value;
  std::vector<Directive> directives;
  std::vector<std::string> ignored;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseFilter : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseFilter, ParsesAndReportsBadDirectives) {
  const auto& c = GetParam();
  // The view points into the string held by the parameter, which outlives this test body, so no
  // copy is needed.
  const ParsedFilter parsed =
      parse_filter(c.value ? std::optional<std::string_view>(*c.value) : std::nullopt);
  EXPECT_EQ(parsed.filter.directives(), c.directives);
  EXPECT_EQ(parsed.ignored, c.ignored);
}

// The directive that stands when no usable one is given; its empty target makes it the default for
// targets without a directive of their own.
const Directive kInfo{"", LevelFilter::Info};

// A bare word is a level if it names one, in either case, and otherwise a target at Trace. The
// split is at the first '=', so `x=y=z` gives target `x` and the invalid level `y=z`. A bad piece
// costs only itself: `debug,corvane_ui_lib=loud` keeps debug, and info returns only when nothing
// valid is left. The case names become test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseFilter,
    testing::Values(
        ParseCase{"Absent", std::nullopt, {kInfo}, {}},
        ParseCase{"Empty", "", {kInfo}, {}},
        ParseCase{"Level", "debug", {{"", LevelFilter::Debug}}, {}},
        ParseCase{"LevelIgnoresCase", "WARN", {{"", LevelFilter::Warn}}, {}},
        ParseCase{"Target", "corvane_ui_lib::tray", {{"corvane_ui_lib::tray", LevelFilter::Trace}}, {}},
        ParseCase{"TargetAndLevel", "corvane_ui_lib=warn, quillmoor_ipc_client=off",
                  {{"corvane_ui_lib", LevelFilter::Warn}, {"quillmoor_ipc_client", LevelFilter::Off}},
                  {}},
        ParseCase{"EmptyPiecesSkipped", ",info,,", {kInfo}, {}},
        ParseCase{"OneGoodOneBad", "debug,corvane_ui_lib=loud", {{"", LevelFilter::Debug}},
                  {"ignoring `corvane_ui_lib=loud`: invalid level `loud`, expected one of trace, "
                   "debug, info, warn, error or off"}},
        ParseCase{"OnlyBadFallsBackToInfo", "=debug,a b,x=y=z",
                  {kInfo},
                  {"ignoring `=debug`: a directive needs a target before '='",
                   "ignoring `a b`: invalid target `a b`",
                   "ignoring `x=y=z`: invalid level `y=z`, expected one of trace, debug, info, warn, "
                   "error or off"}},
        ParseCase{"SpanSyntaxRefused", "corvane[span]=debug", {kInfo},
                  {"ignoring `corvane[span]=debug`: invalid target `corvane[span]`"}}),
    [](const testing::TestParamInfo<ParseCase>& param_info) { return std::string(param_info.param.name); });

struct EnabledCase {
  const char* filter;
  Level level;
  const char* target;
  bool enabled;
};

void PrintTo(const EnabledCase& c, std::ostream* os) {
  *os << c.filter << " / " << platform::log::level_name(c.level) << " " << c.target;
}

class FilterEnabled : public testing::TestWithParam<EnabledCase> {};

TEST_P(FilterEnabled, Decides) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_filter(c.filter).filter.enabled(c.level, c.target), c.enabled);
}

// A directive for a target beats the default wherever it stands, as `corvane_ui_lib=off,debug`
// shows, and may be stricter as well as looser. It also covers nested targets:
// `corvane_ui_lib::tray=trace` admits Trace from `corvane_ui_lib::tray::runtime`, while
// `corvane_ui_lib::window` stays at info. For the repeated target in `a=warn,a=debug`, the later
// level applies.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterEnabled,
    testing::Values(
        EnabledCase{"", Level::Info, "corvane_ui_lib", true},
        EnabledCase{"", Level::Debug, "corvane_ui_lib", false},
        EnabledCase{"warn", Level::Error, "x", true},
        EnabledCase{"warn", Level::Info, "x", false},
        EnabledCase{"info,corvane_ui_lib::tray=trace", Level::Trace, "corvane_ui_lib::tray::runtime", true},
        EnabledCase{"info,corvane_ui_lib::tray=trace", Level::Debug, "corvane_ui_lib::window", false},
        EnabledCase{"debug,corvane_ui_lib=error", Level::Warn, "corvane_ui_lib::window", false},
        EnabledCase{"debug,corvane_ui_lib=error", Level::Debug, "webview::main", true},
        EnabledCase{"corvane_ui_lib=off,debug", Level::Error, "corvane_ui_lib", false},
        // Only target directives: other targets are left out, as with no default level.
        EnabledCase{"corvane_ui_lib=debug", Level::Error, "quillmoor_ipc_client", false},
        EnabledCase{"corvane_ui_lib", Level::Trace, "corvane_ui_lib::preferences", true},
        EnabledCase{"a=warn,a=debug", Level::Debug, "a", true},
        EnabledCase{"off", Level::Error, "x", false}));

}  // namespace
}  // namespace host_logging
