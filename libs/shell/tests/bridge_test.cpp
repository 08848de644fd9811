/*
 * Tests the bridge's text functions, the command splitting and the asset responses without
 * creating a window. The BridgeMessage fixture builds a receiver for a chosen label and page URL,
 * which lets a test pair one message with different senders. Refusals are compared by their exact
 * error text, so a case fails if a different check catches it. The asset tests run serve_asset
 * against a map of files and against a provider that brings its own policy.
 */
#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include <array>

#include "shell/assets.hpp"
#include "shell/capability.hpp"

namespace shell {
namespace {

TEST(UrlOrigin, KeepsSchemeAndAuthorityOnly) {
  struct Case {
    std::string_view url, origin;
  };
  for (auto [url, origin] : std::initializer_list<Case>{
           {"corvane://localhost/index.html", "corvane://localhost"},
           {"CORVANE://LocalHost/x?y#z", "corvane://localhost"},
           {"corvane://localhost", "corvane://localhost"},
           {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080"},
           {"https://evil@localhost.example/", "https://localhost.example"},
           {"about:blank", ""},
           {"data:text/html,hi", ""},
           {"", ""},
           {"corvane:///index.html", ""},
       })
    EXPECT_EQ(url_origin(url), origin) << url;
}

class BridgeMessage : public ::testing::Test {
 protected:
  BridgeOrigin origin{"corvane", "localhost"};
  // Two known windows make it possible for a label to be valid and yet name the wrong window.
  std::array<std::string, 2> labels{"main", "typing-speed-widget"};
  BridgeReceiver receiver(std::string_view label = "main",
                          std::string_view url = "corvane://localhost/index.html") {
    // The receiver points at origin, which is a fixture member and therefore lives as long as the
    // test.
    return {label, url, "n0nce", labels, &origin};
  }
};

TEST_F(BridgeMessage, ReadsAnInvokeFromTheAppsOwnPage) {
  auto m = read_bridge_message(
      R"({"kind":"invoke","label":"main","nonce":"n0nce","command":"host_os","args":{"a":1}})",
      receiver());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->command, "host_os");
  EXPECT_EQ(m->args, nlohmann::json({{"a", 1}}));

  // Without args the command gets an empty object, and the second known window is accepted just
  // like the first.
  auto bare = read_bridge_message(
      R"({"kind":"invoke","label":"typing-speed-widget","nonce":"n0nce","command":"x"})",
      receiver("typing-speed-widget"));
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->args, nlohmann::json::object());
}

TEST_F(BridgeMessage, IgnoresEverythingElse) {
  // A correct nonce and command, shared by the messages that vary in their label or their sender.
  const std::string good_tail = R"(,"nonce":"n0nce","command":"host_os"})";
  struct Case {
    std::string json;
    std::string_view label, url, why;
  };
  const std::string ok = R"({"kind":"invoke","label":"main")" + good_tail;
  // The reader stops at its first failed check, so each message has to pass the checks that come
  // before the one it is meant to fail. A nonce that is missing gives the same error as a wrong
  // one, and so do a valid JSON string and unparsable text.
  for (const auto& c : std::initializer_list<Case>{
           {ok, "main", "http://127.0.0.1:9/index.html",
            "message from a page outside the application's origin"},
           {ok, "main", "corvane://localhost.evil/index.html",
            "message from a page outside the application's origin"},
           {ok, "main", "about:blank", "message from a page outside the application's origin"},
           {ok, "other", "corvane://localhost/", "message from an unknown window"},
           {R"({"kind":"invoke","label":"typing-speed-widget")" + good_tail, "main",
            "corvane://localhost/", "message names another window"},
           {R"({"kind":"invoke","label":"main","nonce":"guess","command":"host_os"})", "main",
            "corvane://localhost/", "message carries a wrong nonce"},
           {R"({"kind":"invoke","label":"main","command":"host_os"})", "main",
            "corvane://localhost/", "message carries a wrong nonce"},
           {R"({"kind":"invoke","label":"main","nonce":"n0nce","command":""})", "main",
            "corvane://localhost/", "message names no command"},
           {R"({"kind":"invoke","label":"main","nonce":"n0nce","command":"x","args":[1]})",
            "main", "corvane://localhost/", "message arguments are not an object"},
           {R"({"kind":"emit","label":"main","nonce":"n0nce","command":"x"})", "main",
            "corvane://localhost/", "message has no known kind"},
           {R"("host_os")", "main", "corvane://localhost/", "message is not a JSON object"},
           {"{", "main", "corvane://localhost/", "message is not a JSON object"},
       }) {
    auto m = read_bridge_message(c.json, receiver(c.label, c.url));
    // This has to be an ASSERT, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(m) << c.json;
    EXPECT_EQ(m.error(), c.why) << c.json;
  }
}

TEST(BridgeTexts, RepliesAndEventsAreExactScriptText) {
  // Comparing whole strings pins the key order too: ok comes before value or error.
  EXPECT_EQ(reply_text(true, "linux", ""), R"({"ok":true,"value":"linux"})");
  // A null result still sends its value key, so the page resolves to null instead of undefined.
  EXPECT_EQ(reply_text(true, nullptr, ""), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_text(false, nullptr, "Command x not found"),
            R"({"ok":false,"error":"Command x not found"})");
  // Line and paragraph separators would end a script line; they must arrive escaped.
  EXPECT_EQ(event_script("tray://action", "a\u2028b"),
            "window.__CORVANE_HOST_EVENT__&&window.__CORVANE_HOST_EVENT__(\"tray://action\","
            "\"a\\u2028b\");");
}

TEST(OperationKey, SplitsPluginAndOperation) {
  struct Case {
    std::string_view command;
    std::optional<OperationKey> key;
  };
  // The first bar alone splits, the prefix is case-sensitive, and an empty plug-in name or
  // operation gives no key. host_os is a plain command without the prefix, which also means no
  // key.
  for (const auto& c : std::initializer_list<Case>{
           {"plugin:window-state|save_window_state", OperationKey{"window-state", "save_window_state"}},
           {"plugin:event|listen", OperationKey{"event", "listen"}},
           {"plugin:a|b|c", OperationKey{"a", "b|c"}},
           {"host_os", std::nullopt},
           {"plugin:event", std::nullopt},
           {"plugin:|listen", std::nullopt},
           {"plugin:event|", std::nullopt},
           {"Plugin:event|listen", std::nullopt},
       })
    EXPECT_EQ(parse_operation_key(c.command), c.key) << c.command;
  EXPECT_EQ(not_allowed_by_acl("plugin:window|set_size"),
            "Command plugin:window|set_size not allowed by ACL");
}

TEST(SchemeResponses, ServeFilesWithThePolicyOnPagesOnly) {
  MapAssetProvider files;
  // add returns the provider itself, which is what allows the calls to be chained.
  files.add("/index.html", "text/html", "<p>hi</p>").add("/assets/a.js", "text/javascript", "1");
  BridgeOrigin origin{"corvane", "localhost"};
  const std::string csp = "default-src 'self'";

  // Three ways to reach the index page: the root path, no path at all, and a full path whose query
  // and fragment are cut off before the lookup.
  for (std::string_view uri : {"corvane://localhost/", "corvane://localhost",
                               "corvane://localhost/index.html?x=1#top"}) {
    auto r = serve_asset(files, uri, origin, csp);
    EXPECT_EQ(r.status, 200) << uri;
    EXPECT_EQ(*r.body, "<p>hi</p>");
    EXPECT_EQ(r.content_type, "text/html");
    // Stops the test before headers[0] is read from an empty list.
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Content-Security-Policy", csp}));
  }
  auto script = serve_asset(files, "corvane://localhost/assets/a.js", origin, csp);
  EXPECT_EQ(script.status, 200);
  // The configured policy goes with .html paths, so a script is served without the header.
  EXPECT_TRUE(script.headers.empty());

  // The first URI passes the origin check and fails the lookup. The other two fail the origin
  // check, the last because a port is part of the origin; all three get the same answer.
  for (std::string_view uri : {"corvane://localhost/missing.html", "corvane://elsewhere/index.html",
                               "corvane://localhost:8080/index.html"}) {
    auto r = serve_asset(files, uri, origin, csp);
    EXPECT_EQ(r.status, 404) << uri;
    EXPECT_EQ(*r.body, "not found");
  }
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// Finds an asset for every path and returns the path as its body, so a test can see what
// serve_asset looked up. Each asset carries its own policy.
class PolicyPerPage final : public AssetProvider {
 public:
  std::optional<Asset> find(std::string_view path) const override {
    return Asset{"text/html", std::make_shared<const std::string>(std::string(path)),
                 "script-src 'nonce-1'"};
  }
};

TEST(SchemeResponses, AProvidersOwnPolicyWinsOverTheConfiguredOne) {
  // The path has no .html ending, so the configured policy would not be sent here in any case; the
  // header can come from the provider alone.
  auto r = serve_asset(PolicyPerPage{}, "corvane://localhost/settings", {"corvane", "localhost"},
                       "default-src 'self'");
  EXPECT_EQ(*r.body, "/settings");
  // A single header shows that the configured policy is not sent alongside the provider's.
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].second, "script-src 'nonce-1'");
}

}  // namespace
}  // namespace shell
