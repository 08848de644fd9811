/*
 * Checks how the method manifest is read from JSON and how its bounds become time limits for
 * calls. Loading gives back a manifest even when the text can't be read: it is then empty, and one
 * warning is logged. For that reason the tests capture the log before they load, and look at it
 * together with the manifest. Some tests use the embedded registry, while the others pass their
 * own small texts and query the manifest that results.
 */
#include "ipc_client/method_manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captured_log.hpp"

namespace ipc_client {
namespace {

using std::chrono::milliseconds;

using LogCapture = platform::testing::CapturedLog;

// An unreadable registry would still yield a manifest, so the empty log shows that the text was
// really read. The two figures follow the embedded text and have to change with it.
TEST(MethodManifest, EmbeddedRegistryDeclaresFortyBoundsAndTheMargin) {
  LogCapture log;
  const auto manifest = load_method_manifest(embedded_method_manifest());
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(manifest.bounds.size(), 40u);
  EXPECT_EQ(manifest.margin, milliseconds(8000));
}

// The limit is the larger of 120000 ms and the bound plus the 8000 ms margin. For keymap.get that
// is 145000 + 8000 = 153000; for keymap.set 95000 + 8000 = 103000 lies below the floor, so 120000
// applies. A method without a bound gets the floor, whether or not its name is known.
TEST(MethodManifest, TimeLimitIsBoundPlusMarginNeverBelowTwoMinutes) {
  const struct {
    const char* method;
    std::optional<milliseconds> bound;
    milliseconds limit;
  } cases[] = {
      {"timer.start", std::nullopt, milliseconds(120'000)},
      {"system.handshake", std::nullopt, milliseconds(120'000)},
      {"no.such.method", std::nullopt, milliseconds(120'000)},
      {"focus.toggleProfile", milliseconds(20'000), milliseconds(120'000)},
      {"keymap.set", milliseconds(95'000), milliseconds(120'000)},
      {"keymap.get", milliseconds(145'000), milliseconds(153'000)},
      {"device.drafts.put", milliseconds(140'150), milliseconds(148'150)},
      {"firmware.update", milliseconds(165'000), milliseconds(173'000)},
      {"device.drafts.list", milliseconds(367'000), milliseconds(375'000)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(declared_bound(c.method), c.bound) << c.method;
    EXPECT_EQ(method_time_limit(c.method), c.limit) << c.method;
  }
}

// Equal addresses show that both calls hand out the same object and not a fresh one.
TEST(MethodManifest, IsParsedOncePerProcess) {
  EXPECT_EQ(&load_method_manifest(), &load_method_manifest());
}

// A later bound for the same method wins, but an entry with no bound, or a null one, doesn't erase
// an earlier bound: m keeps 1 ms. Unknown keys may even be repeated, which is an error for known
// keys.
TEST(MethodManifest, ReadsWellFormedTextsWithUnknownKeys) {
  const struct {
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, milliseconds>> bounds;
    milliseconds margin;
  } cases[] = {
      {"extra keys at both levels",
       R"({"_generated":"x","margin_ms":5,"future":[1,{"a":null}],"methods":[
           {"name":"a.b","access":"public","kind":"call","bound_ms":10,"extra":{"deep":true}},
           {"name":"c.subscribe","kind":"subscribe","unsubscribe":"c.unsubscribe"}]})",
       {{"a.b", milliseconds(10)}},
       milliseconds(5)},
      {"later bound replaces earlier",
       R"({"margin_ms":0,"methods":[{"name":"m","bound_ms":1},{"name":"m","bound_ms":2}]})",
       {{"m", milliseconds(2)}},
       milliseconds(0)},
      {"entry without bound adds nothing",
       R"({"margin_ms":0,"methods":[{"name":"m","bound_ms":1},{"name":"m"},{"name":"n","bound_ms":null}]})",
       {{"m", milliseconds(1)}},
       milliseconds(0)},
      {"unknown keys repeated", R"({"x":1,"x":2,"methods":[],"margin_ms":7})", {}, milliseconds(7)},
  };
  for (const auto& c : cases) {
    // A new capture for each row keeps events of one row out of the next.
    LogCapture log;
    const auto manifest = load_method_manifest(c.text);
    EXPECT_TRUE(log.events.empty()) << c.name;
    EXPECT_EQ(manifest.margin, c.margin) << c.name;
    // With the lookups below, the equal count proves that there are no bounds beyond those listed.
    EXPECT_EQ(manifest.bounds.size(), c.bounds.size()) << c.name;
    for (const auto& [method, bound] : c.bounds) EXPECT_EQ(declared_bound(manifest, method), bound) << c.name;
  }
}

// A failed read keeps nothing of what came before the fault: in the trailing comma row, the
// complete entry for m is lost and the margin of 8000 falls back to 0.
TEST(MethodManifest, UnreadableTextLeavesNoBoundsAfterOneWarning) {
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"trailing comma", R"({"margin_ms":8000,"methods":[{"name":"m","bound_ms":1},]})",
       "trailing comma"},
      {"entry without name", R"({"margin_ms":8000,"methods":[{"bound_ms":1}]})",
       "missing field `name`"},
      {"margin given twice", R"({"margin_ms":1,"margin_ms":2,"methods":[]})",
       "duplicate field `margin_ms`"},
      {"name given twice", R"({"margin_ms":1,"methods":[{"name":"a","name":"b"}]})",
       "duplicate field `name`"},
      {"negative margin", R"({"margin_ms":-1,"methods":[]})",
       "invalid value: integer `-1`, expected u64"},
      {"fractional bound", R"({"margin_ms":1,"methods":[{"name":"m","bound_ms":1.5}]})",
       "invalid type: floating point `1.5`, expected u64"},
      {"null margin", R"({"margin_ms":null,"methods":[]})",
       "invalid type: null, expected u64"},
      {"name not a string", R"({"margin_ms":1,"methods":[{"name":5}]})",
       "invalid type: integer `5`, expected a string"},
      {"methods not an array", R"({"margin_ms":1,"methods":{}})",
       "invalid type: map, expected a sequence"},
      {"missing margin", R"({"methods":[]})", "missing field `margin_ms`"},
      {"missing methods", R"({"margin_ms":1})", "missing field `methods`"},
      {"trailing text", R"({"margin_ms":1,"methods":[]} x)", "trailing characters"},
      {"byte-order mark", "\xEF\xBB\xBF{\"margin_ms\":1,\"methods\":[]}", "expected value"},
      {"not an object", "[]", "invalid type: sequence, expected struct MethodManifest"},
      {"empty", "", "EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    const auto manifest = load_method_manifest(c.text);
    EXPECT_TRUE(manifest.bounds.empty()) << c.name;
    EXPECT_EQ(manifest.margin, milliseconds(0)) << c.name;
    // With the embedded registry this method gets 153000 ms; without its bound only the floor is
    // left.
    EXPECT_EQ(method_time_limit(manifest, "keymap.get"), milliseconds(120'000)) << c.name;
    // Calling front() on an empty list is undefined, so the count has to be checked first.
    ASSERT_EQ(log.events.size(), 1u) << c.name;
    const auto& event = log.events.front();
    EXPECT_EQ(event.level, platform::log::Level::Warn);
    EXPECT_EQ(event.target, "quillmoor_ipc_client");
    EXPECT_EQ(event.message, "ipc: method manifest unreadable; no declared bounds");
    // The field carries the reader's message with its position.
    ASSERT_EQ(event.fields.size(), 1u) << c.name;
    EXPECT_EQ(event.fields[0].first, "error");
    // Only the start is compared, which leaves the column number open. The line is 1 because no
    // text in the table contains a line break.
    EXPECT_TRUE(event.fields[0].second.starts_with(c.error + " at line 1 column "))
        << c.name << ": " << event.fields[0].second;
  }
}

// Each row could overflow at a different step. The bound of m exceeds a signed 64-bit count by
// itself. That of n fits, being 807 below the maximum, but not with the huge margin added. That of
// o fits even with its zero margin, and would overflow only when converted to a finer unit.
TEST(MethodManifest, HugeBoundsDoNotWrapIntoShortLimits) {
  const auto huge_margin = load_method_manifest(
      R"({"margin_ms":18446744073709551615,"methods":[{"name":"m","bound_ms":18446744073709551615},
          {"name":"n","bound_ms":9223372036854775000}]})");
  const auto no_margin =
      load_method_manifest(R"({"margin_ms":0,"methods":[{"name":"o","bound_ms":9223372036854775000}]})");
  // Pointers spare the pairs a copy of each manifest.
  for (const auto& [manifest, method] :
       {std::pair{&huge_margin, "m"}, std::pair{&huge_margin, "n"}, std::pair{&no_margin, "o"}}) {
    const auto limit = method_time_limit(*manifest, method);
    EXPECT_EQ(limit, kLongestCallTimeLimit) << method;
    // The client turns the limit into a deadline on the steady clock.
    const auto now = std::chrono::steady_clock::now();
    // A limit that wrapped would put the deadline in the past. The steady clock usually counts
    // nanoseconds, a million to the millisecond, so the cap must leave room for that factor and
    // for the current time as well.
    EXPECT_GT(now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit), now) << method;
  }
}

}  // namespace
}  // namespace ipc_client
