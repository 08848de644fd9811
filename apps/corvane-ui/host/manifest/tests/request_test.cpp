/*
 * Checks the way from a request to an answer. asset_key_for_request turns the request into a key,
 * serve_asset looks the key up in a UiAssetTable, trying fallbacks and logging each one, and the
 * answer carries body, MIME type and, for pages, a policy header. The ServeAsset fixture provides
 * a small table and records the log events. The remaining tests take the MIME rules and the table
 * by themselves.
 */
#include "manifest/request.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "asset_fixture.hpp"
#include "platform/log.hpp"

namespace manifest {
namespace {

using manifest::testing::AssetFixture;

struct KeyCase {
  std::string_view request;
  std::string_view key;
};

TEST(AssetKeyForRequest, FollowsThePathRules) {
  const KeyCase cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"quillmoor-corvane://localhost", "/index.html"},
      {"quillmoor-corvane://localhost/", "/index.html"},
      {"http://127.0.0.1:4000/assets/index-abc.js?v=1#top", "/assets/index-abc.js"},
      {"/assets/index-abc.js?x#y", "/assets/index-abc.js"},
      {"/assets/index-abc.js#frag?not-a-query", "/assets/index-abc.js"},
      {"/fonts/Orbitron%5Bwght%5D.ttf", "/fonts/Orbitron[wght].ttf"},
      {"/fonts/Orbitron%5bwght%5d.ttf", "/fonts/Orbitron[wght].ttf"},
      {"widget/typing-speed?outline", "/widget/typing-speed"},
      {"/widget/typing-speed/", "/widget/typing-speed"},
      // Only one trailing "/" goes, and the decoding comes after the cut.
      {"/a//", "/a"},
      {"/a%3Fb", "/a?b"},
      {"/a%23b?c", "/a#b"},
      // Empty and "." components vanish; ".." is kept and simply names no file.
      {"//a/./b//c", "/a/b/c"},
      {"/../index.html", "/../index.html"},
      // An encoded "/" separates components once decoded.
      {"/assets%2Fx.js", "/assets/x.js"},
      // Malformed escapes stay literal; invalid UTF-8 becomes U+FFFD.
      {"/a%zz%4", "/a%zz%4"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/bad%FF%C3", "/bad\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%E2%82x", "/\xEF\xBF\xBDx"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(asset_key_for_request(c.request), c.key) << "request: " << c.request;
  }
}

// An owned copy of a log event, readable after the dispatcher has returned.
struct Recorded {
  platform::log::Level level;
  std::string message;
  std::vector<platform::log::Field> fields;
};

class ServeAsset : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::log::set_dispatcher([this](const platform::log::Event& e) {
      std::lock_guard lock(mutex_);
      records_.push_back({e.level, std::string(e.message), {e.fields.begin(), e.fields.end()}});
    });
  }
  // The dispatcher captures this fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { platform::log::set_dispatcher({}); }

  // Renders each record as level, message and then name=value for its fields, so that a test can
  // compare whole lines.
  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    for (const auto& r : records_) {
      std::string line{platform::log::level_name(r.level)};
      line += " " + r.message;
      for (const auto& f : r.fields) line += " " + f.name + "=" + f.value;
      lines.push_back(line);
    }
    return lines;
  }

  // Counts up before returning, so the first nonce is 42. Each call of this function starts a new
  // count.
  static NonceSource counting_nonces() {
    return [n = std::uint64_t{41}]() mutable { return ++n; };
  }

  // The font bytes are given with their length of 7, because a plain literal would end at the
  // leading null. The second argument holds the script hashes shared by all pages.
  AssetFixture fixture_{{
      {"/index.html", "<!doctype html><title>Quillmoor Corvane</title>"},
      {"/assets/index-Ab3_x-9Z.js", "export const entry = 1;\n"},
      {"/assets/index-Ab3_x-9Z.css", "body{margin:0}"},
      {"/fonts/Orbitron[wght].ttf", std::string("\0\1\0\0ttf", 7)},
      {"/fonts/Gopher-Light.woff2", "wOF2...."},
      {"/docs.html", "<p>docs</p>"},
      {"/guide/index.html", "<p>guide __CORVANE_SCRIPT_NONCE__</p>"},
      {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
  }, {"'sha256-AAAA'"}};
  // Built from fixture_, which must stay declared above it because members are initialised in
  // declaration order.
  UiAssetTable table_{fixture_.record()};
  CspDirectives policy_ = configured_csp();
  std::mutex mutex_;
  std::vector<Recorded> records_;
};

// The candidates are the key itself, the key with ".html", the key with "/index.html", and at last
// "/index.html". "/docs" stops at the second and "/guide/" at the third. A missing script ends at
// the last, so it is answered with the main page and not with an error. Only the HTML answers
// carry a policy.
TEST_F(ServeAsset, AnswersEachRequestFromItsKeyOrFallback) {
  struct Case {
    std::string_view request;
    std::string_view key;
    std::string_view mime;
    bool has_csp;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html", true},
      {"/assets/index-Ab3_x-9Z.js?import#x", "/assets/index-Ab3_x-9Z.js", "text/javascript", false},
      {"/assets/index-Ab3_x-9Z.css", "/assets/index-Ab3_x-9Z.css", "text/css", false},
      {"/fonts/Orbitron%5Bwght%5D.ttf", "/fonts/Orbitron[wght].ttf", "font/ttf", false},
      {"/fonts/Gopher-Light.woff2", "/fonts/Gopher-Light.woff2", "font/woff2", false},
      {"/logo.svg", "/logo.svg", "image/svg+xml", false},
      {"/docs", "/docs.html", "text/html", true},
      {"/guide/", "/guide/index.html", "text/html", true},
      {"widget/typing-speed?outline", "/index.html", "text/html", true},
      {"/assets/missing.js", "/index.html", "text/html", true},
  };
  for (const Case& c : cases) {
    auto served = serve_asset(table_, policy_, c.request, counting_nonces());
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->key, c.key) << c.request;
    EXPECT_EQ(served->mime_type, c.mime) << c.request;
    EXPECT_EQ(served->csp.has_value(), c.has_csp) << c.request;
    // This page contains a nonce placeholder, so its served body differs from the stored one.
    if (c.key != "/guide/index.html") {
      EXPECT_EQ(served->body, *table_.get_file(c.key)) << c.request;
    }
  }
}

// Three records for four candidates: each names the candidate about to be tried, so the last one
// names /index.html, which then matches.
TEST_F(ServeAsset, LogsEachFallbackBeforeTryingIt) {
  ASSERT_TRUE(serve_asset(table_, policy_, "widget/typing-speed?outline", counting_nonces()));
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "DEBUG asset not found; trying the next candidate "
                             "path=/widget/typing-speed fallback=/widget/typing-speed.html",
                             "DEBUG asset not found; trying the next candidate "
                             "path=/widget/typing-speed "
                             "fallback=/widget/typing-speed/index.html",
                             "DEBUG asset not found; trying the next candidate "
                             "path=/widget/typing-speed fallback=/index.html",
                         }));
}

TEST_F(ServeAsset, FailsWithAnErrorRecordWhenNothingMatches) {
  AssetFixture bare{{{"/assets/a.js", "a"}}};
  UiAssetTable table{bare.record()};
  auto served = serve_asset(table, policy_, "/nope?x", counting_nonces());
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "asset not found: /nope");
  // Three fallback records and the final error. The ASSERT also keeps back() from being called on
  // an empty vector.
  ASSERT_EQ(records_.size(), 4u);
  EXPECT_EQ(log_lines().back(), "ERROR asset not found path=/nope");
}

// The one script placeholder takes nonce 42, which must appear in the body and, ahead of the
// shared hash, in script-src. With no style placeholder, style-src stays as configured.
TEST_F(ServeAsset, PageGetsItsNoncesInBodyAndHeader) {
  auto served = serve_asset(table_, policy_, "/guide", counting_nonces());
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body, "<p>guide 42</p>");
  EXPECT_EQ(*served->csp,
            "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:*; "
            "font-src 'self' data:; img-src 'self' asset: http://asset.localhost data: blob:; "
            "script-src 'self' 'nonce-42' 'sha256-AAAA'; style-src 'self' 'unsafe-inline'");
}

// The extension decides, whatever its case, and the bytes count only when there is none. It is
// looked for in the last component, so the dot in "/dir.d/no-extension" is no extension. The last
// case passes a length because its bytes begin with a null.
TEST(MimeTypeFor, UsesTheExtensionThenTheBytes) {
  struct Case {
    std::string_view key;
    std::string_view bytes;
    std::string_view mime;
  };
  const Case cases[] = {
      {"/index.html", "", "text/html"},
      {"/a/b.MJS", "", "text/javascript"},
      {"/fonts/x.otf", "", "font/otf"},
      {"/fonts/x.woff", "", "font/woff"},
      {"/fonts/OFL-Orbitron.txt", "", "text/plain"},
      {"/favicon.ico", "", "image/vnd.microsoft.icon"},
      {"/no-extension", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"/no-extension", "<!doctype html><p>", "text/html"},
      {"/no-extension", "plain words", "text/plain"},
      {"/dir.d/no-extension", std::string_view("\0\1\2", 3), "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.key, c.bytes), c.mime) << c.key;
}

TEST(UiAssetTable, DecompressesEveryCallAndAnswersNoneForAMissingKey) {
  AssetFixture fixture{{{"/a.js", "first"}, {"/b.css", "second"}}, {"'sha256-B'", "'sha256-C'"},
                       {{"/a.html", {{CspHashKind::Style, "'sha256-S'"}}}}};
  UiAssetTable table{fixture.record()};
  auto one = table.get_file("/a.js");
  auto two = table.get_file("/a.js");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(*one, "first");
  // Both results are alive at this point, so different addresses prove separate buffers.
  EXPECT_NE(static_cast<const void*>(one->data()), static_cast<const void*>(two->data()));
  EXPECT_EQ(table.get_file("/missing.js"), std::nullopt);
  EXPECT_EQ(table.get_file("a.js"), std::nullopt);  // keys match exactly
  EXPECT_EQ(table.all_files().size(), 2u);
  EXPECT_EQ(table.all_files()[0].key, "/a.js");

  auto texts = [](const std::vector<CspHash>& hashes) {
    std::vector<std::string> out;
    for (const auto& h : hashes) out.emplace_back(h.text);
    return out;
  };
  EXPECT_EQ(texts(table.page_csp_hashes("/index.html")),
            (std::vector<std::string>{"'sha256-B'", "'sha256-C'"}));
  // A page with hashes of its own gets the shared ones first and its own after them.
  EXPECT_EQ(texts(table.page_csp_hashes("/a.html")),
            (std::vector<std::string>{"'sha256-B'", "'sha256-C'", "'sha256-S'"}));
}

// Halving the stored size cuts the compressed data short. The result must be none, not whatever
// part could still be decoded.
TEST(UiAssetTable, ADamagedStreamIsNoneNotGarbage) {
  AssetFixture fixture{{{"/a.js", "some script text"}}};
  auto& entry = fixture.entries()[0];
  entry.stored_size /= 2;  // a cut stream
  UiAssetTable table{fixture.record()};
  EXPECT_EQ(table.get_file("/a.js"), std::nullopt);
}

}  // namespace
}  // namespace manifest
