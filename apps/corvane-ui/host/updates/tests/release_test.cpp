/*
 * Feeds parse_release JSON texts built from one valid description and checks both the fields it
 * returns and the exact error for each defect. The helpers change or remove one part at a time, so
 * an error can be tied to that part. is_critical is checked on parsed releases, and plain_decimal
 * separately on header-like number texts.
 */
#include "host_updates/release.hpp"

#include <gtest/gtest.h>

#include "host_updates/https_fetch.hpp"

namespace host_updates {
namespace {

nlohmann::ordered_json description(nlohmann::ordered_json extra = nlohmann::ordered_json::object()) {
  nlohmann::ordered_json doc{{"version", "1.0.2"},
                             {"pub_date", "2026-12-01T09:00:00Z"},
                             {"platforms",
                              {{"linux-x86_64", {{"url", "https://updates.example/a.tar.gz"}, {"signature", "c2ln"}}}}}};
  // Replaces top-level keys whole and does not merge below them: passing platforms drops the
  // default linux entry, which the missing-platform case relies on.
  for (auto& [k, v] : extra.items()) doc[k] = v;
  return doc;
}

TEST(ReleaseDescription, ReadsWhatTheProgramUses) {
  auto release = parse_release(description({{"notes", "Fixes"}, {"critical", true}}).dump());
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->version, "1.0.2");
  EXPECT_EQ(release->notes, "Fixes");
  EXPECT_EQ(release->pub_date, "2026-12-01T09:00:00Z");
  EXPECT_EQ(release->url, "https://updates.example/a.tar.gz");
  EXPECT_EQ(release->signature, "c2ln");
  EXPECT_TRUE(is_critical(*release));

  struct Critical {
    nlohmann::ordered_json extra;
    bool critical;
  };
  // A critical value that is not a boolean does not make the description fail; it counts as not
  // critical, as an absent one does. A notes value of the wrong type is treated differently and
  // refused, as the next test shows.
  const Critical cases[] = {{{{"critical", "yes"}}, false}, {{{"critical", 1}}, false},
                            {{{"critical", false}}, false}, {nlohmann::ordered_json::object(), false},
                            {{{"critical", nullptr}}, false}};
  for (const auto& c : cases) {
    auto parsed = parse_release(description(c.extra).dump());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(is_critical(*parsed), c.critical) << c.extra.dump();
    // Absent notes must stay empty rather than become empty text.
    EXPECT_EQ(parsed->notes, std::nullopt);
  }
}

TEST(ReleaseDescription, RefusesWhatCannotBeTrusted) {
  auto without = [](std::string_view key) {
    auto doc = description();
    doc.erase(std::string(key));
    return doc.dump();
  };
  // Swaps the whole platform entry, so a field the caller leaves out is really missing and no
  // default fills in.
  auto with_entry = [](nlohmann::ordered_json entry) {
    auto doc = description();
    doc["platforms"]["linux-x86_64"] = std::move(entry);
    return doc.dump();
  };
  struct Case {
    std::string text;
    std::string error;
  };
  // In the first row the second version key opens at character 20, which is the column in the
  // message; a repeated key is refused rather than one value winning. The version rows refuse path
  // pieces after the number and a leading v. The address rows accept no scheme but https, and an
  // empty signature counts as a missing one.
  const Case cases[] = {
      {"{\"version\":\"1.0.2\",\"version\":\"9.0.0\"}",
       "the release description is not valid JSON: duplicate field `version` at line 1 column 20"},
      {"[1]", "the release description is not a JSON object"},
      {without("version"), "the release description has no `version` text"},
      {description({{"version", "1.0.0/../../x"}}).dump(),
       "the release description names a version that is not a semantic version: \"1.0.0/../../x\""},
      {description({{"version", "v1.0.2"}}).dump(),
       "the release description names a version that is not a semantic version: \"v1.0.2\""},
      {description({{"notes", 5}}).dump(), "the release description has a `notes` that is not text"},
      {without("platforms"), "the release description has no `platforms` object"},
      {description({{"platforms", {{"windows-x86_64", {{"url", "https://a/b"}, {"signature", "x"}}}}}}).dump(),
       "the release description has no entry for the platform linux-x86_64"},
      {with_entry({{"signature", "x"}}), "the release description has no download `url` for this platform"},
      {with_entry({{"url", "http://updates.example/a.tar.gz"}, {"signature", "x"}}),
       "the release description has a download address that is not an HTTPS address"},
      {with_entry({{"url", "file:///etc/passwd"}, {"signature", "x"}}),
       "the release description has a download address that is not an HTTPS address"},
      {with_entry({{"url", "https://updates.example/a"}, {"signature", ""}}),
       "the release description has no `signature` for this platform"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_release(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(ContentLength, OnlyAPlainDecimalCounts) {
  EXPECT_EQ(plain_decimal("1234"), 1234u);
  EXPECT_EQ(plain_decimal("0"), 0u);
  // A null answer means the length is not known, which must stay distinct from a real 0, so empty
  // text does not become 0. Signs, inner spaces, hex and exponents are refused as well. The last
  // text has 20 digits, about 1.0e20, and is above the 64-bit limit of about 1.8e19, so it must be
  // refused rather than wrap.
  for (std::string_view text : {"", "+5", "-5", "5 5", "0x10", "1e3", "99999999999999999999"})
    EXPECT_EQ(plain_decimal(text), std::nullopt) << text;
}

}  // namespace
}  // namespace host_updates
