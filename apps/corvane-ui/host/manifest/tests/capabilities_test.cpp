#include "manifest/capabilities.hpp"

#include <gtest/gtest.h>

namespace manifest {
namespace {

const ServiceHosts kHosts{"cloud.example", "office.example"};
const CallOrigin kMain{"main", "main", true, ""};
const CallOrigin kWidget{"typing-speed-widget", "typing-speed-widget", true, ""};

class Capabilities : public ::testing::Test {
 protected:
  CapabilityTable table_ = build_capability_table(kHosts);

  std::string refused(std::string_view key, const CallOrigin& origin) {
    auto result = check_call(table_, key, origin);
    return result ? std::string("admitted") : result.error();
  }
};

TEST_F(Capabilities, TableShape) {
  EXPECT_TRUE(table_.denied.empty());
  EXPECT_FALSE(table_.checks_own_commands);
  // Every granted operation but the updater's four, and the repeated or scoped entries.
  std::size_t entry_count = 0;
  for (const auto& [key, entries] : table_.allowed) entry_count += entries.size();
  EXPECT_EQ(table_.allowed.size(), 126u);
  EXPECT_EQ(entry_count, 133u);
  std::string previous;
  for (const auto& [key, entries] : table_.allowed) {
    EXPECT_TRUE(key.starts_with("plugin:")) << key;
    EXPECT_LT(previous, key);
    previous = key;
    for (const CapabilityEntry& entry : entries) {
      EXPECT_TRUE(std::holds_alternative<LocalContext>(entry.context)) << key;
      EXPECT_EQ(entry.window_patterns,
                (std::vector<std::string>{"main", "typing-speed-widget"}))
          << key;
      EXPECT_TRUE(entry.webview_patterns.empty()) << key;
    }
  }
  // "-" sorts before "|": the window-state keys come before the window module's.
  auto state = table_.allowed.find("plugin:window-state|filename");
  auto window = table_.allowed.find("plugin:window|activity_name");
  ASSERT_NE(state, table_.allowed.end());
  ASSERT_NE(window, table_.allowed.end());
  EXPECT_EQ(std::next(std::next(std::next(state))), window);

  struct Multi {
    std::string_view key;
    std::vector<std::optional<std::uint64_t>> scopes;
  };
  const Multi multi[] = {
      {"plugin:event|emit", {std::nullopt, std::nullopt}},
      {"plugin:event|emit_to", {std::nullopt, std::nullopt}},
      {"plugin:event|listen", {std::nullopt, std::nullopt, std::nullopt}},
      {"plugin:event|unlisten", {std::nullopt, std::nullopt, std::nullopt}},
      {"plugin:opener|open_url", {std::nullopt, 1}},
      {"plugin:http|fetch", {2}},
      {"plugin:http|fetch_cancel", {3}},
      {"plugin:http|fetch_send", {4}},
      {"plugin:http|fetch_read_body", {5}},
      {"plugin:http|fetch_cancel_body", {6}},
      {"plugin:http|clear_cookies", {7}},
      {"plugin:opener|reveal_item_in_dir", {std::nullopt}},
  };
  for (const Multi& m : multi) {
    auto it = table_.allowed.find(m.key);
    ASSERT_NE(it, table_.allowed.end()) << m.key;
    std::vector<std::optional<std::uint64_t>> scopes;
    for (const auto& e : it->second) scopes.push_back(e.scope_key);
    EXPECT_EQ(scopes, m.scopes) << m.key;
  }

  auto urls = [](const CapabilityScope& scope) {
    std::vector<std::string> out;
    for (const auto& v : scope.allow) out.push_back(v.dump());
    EXPECT_TRUE(scope.deny.empty());
    return out;
  };
  ASSERT_EQ(table_.command_scopes.size(), 7u);
  EXPECT_EQ(urls(table_.command_scopes.at(1)),
            (std::vector<std::string>{R"({"url":"x-apple.systempreferences:*"})",
                                      R"({"url":"ms-settings:*"})"}));
  for (std::uint64_t key = 2; key <= 7; ++key) {
    EXPECT_EQ(urls(table_.command_scopes.at(key)),
              (std::vector<std::string>{R"({"url":"https://cloud.example/*"})",
                                        R"({"url":"https://office.example/*"})"}));
  }
  ASSERT_EQ(table_.global_scopes.size(), 1u);
  EXPECT_EQ(urls(table_.global_scopes.at("opener")),
            (std::vector<std::string>{R"({"url":"mailto:*"})", R"({"url":"tel:*"})",
                                      R"({"url":"http://*"})", R"({"url":"https://*"})"}));
}

TEST_F(Capabilities, AdmitsAndRefusesCalls) {
  const CallOrigin third{"settings", "settings", true, ""};
  const CallOrigin remote{"main", "main", false, "https://evil.example/"};
  struct Case {
    std::string_view key;
    const CallOrigin& origin;
    std::string_view outcome;
  };
  const Case cases[] = {
      {"plugin:window|start_dragging", kWidget, "admitted"},
      {"plugin:window|internal_toggle_maximize", kWidget, "admitted"},
      {"plugin:window|set_size", kMain, "Command plugin:window|set_size not allowed by ACL"},
      {"plugin:window|set_size", kWidget, "Command plugin:window|set_size not allowed by ACL"},
      {"plugin:window|show", kMain, "Command plugin:window|show not allowed by ACL"},
      {"plugin:window|start_resize_dragging", kMain,
       "Command plugin:window|start_resize_dragging not allowed by ACL"},
      {"plugin:opener|open_path", kMain, "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:opener|reveal_item_in_dir", kMain, "admitted"},
      {"plugin:global-shortcut|register", kMain,
       "Command plugin:global-shortcut|register not allowed by ACL"},
      {"plugin:global-shortcut|unregister_all", kWidget,
       "Command plugin:global-shortcut|unregister_all not allowed by ACL"},
      {"plugin:clipboard-manager|write_text", kMain, "admitted"},
      {"plugin:clipboard-manager|read_text", kMain,
       "Command plugin:clipboard-manager|read_text not allowed by ACL"},
      {"plugin:process|restart", kMain, "admitted"},
      {"plugin:process|exit", kMain, "Command plugin:process|exit not allowed by ACL"},
      {"plugin:deep-link|get_current", kMain, "admitted"},
      {"plugin:deep-link|register", kMain, "Command plugin:deep-link|register not allowed by ACL"},
      {"plugin:app|version", kWidget, "admitted"},
      {"plugin:app|exit", kMain, "Command plugin:app|exit not allowed by ACL"},
      {"plugin:webview|set_webview_zoom", kMain,
       "Command plugin:webview|set_webview_zoom not allowed by ACL"},
      {"plugin:dialog|open", kMain, "Command plugin:dialog|open not allowed by ACL"},
      {"plugin:notification|notify", kWidget, "admitted"},
      {"plugin:sharekit|share_file", kMain, "admitted"},
      {"plugin:event|listen", kMain, "admitted"},
      // Page-driven updates would bypass the service handshake and the lifecycle lock.
      {"plugin:updater|check", kMain, "Command plugin:updater|check not allowed by ACL"},
      {"plugin:updater|download_and_install", kMain,
       "Command plugin:updater|download_and_install not allowed by ACL"},
      {"plugin:updater|install", kWidget, "Command plugin:updater|install not allowed by ACL"},
      // A third window, or a page from elsewhere, matches no entry.
      {"plugin:event|listen", third, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:app|version", remote, "Command plugin:app|version not allowed by ACL"},
      // Labels match whole, not by prefix.
      {"plugin:app|version", CallOrigin{"main2", "", true, ""},
       "Command plugin:app|version not allowed by ACL"},
      {"plugin:", kMain, "Command plugin: not allowed by ACL"},
      {"plugin:window", kMain, "Command plugin:window not allowed by ACL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refused(c.key, c.origin), c.outcome) << c.key << " from " << c.origin.window_label;
  }
}

TEST_F(Capabilities, OwnCommandsPassFromAnyWindow) {
  const CallOrigin third{"settings", "", true, ""};
  for (std::string_view key : {"restart_daemon", "daemon_ws_endpoint", "hotkeys_set"}) {
    auto result = check_call(table_, key, third);
    ASSERT_TRUE(result) << key;
    EXPECT_TRUE(result->own_command);
  }
  table_.checks_own_commands = true;
  EXPECT_EQ(refused("restart_daemon", kMain), "Command restart_daemon not allowed by ACL");
}

TEST_F(Capabilities, DeniedEntriesWin) {
  table_.denied["plugin:app|version"].push_back(
      CapabilityEntry{LocalContext{}, {"typing-speed-widget"}, {}, std::nullopt});
  EXPECT_EQ(refused("plugin:app|version", kWidget),
            "Command plugin:app|version not allowed by ACL");
  EXPECT_EQ(refused("plugin:app|version", kMain), "admitted");
}

TEST_F(Capabilities, OpenerAdmitsItsSchemesOnly) {
  auto admission = check_call(table_, "plugin:opener|open_url", kMain);
  ASSERT_TRUE(admission);
  struct Case {
    std::string_view url;
    bool admitted;
  };
  const Case cases[] = {
      {"ms-settings:bluetooth", true},
      {"x-apple.systempreferences:com.apple.BluetoothSettings", true},
      {"mailto:support@example.com", true},
      {"tel:+441234", true},
      {"https://example.com/a/b?c=d#e", true},
      {"http://example.com", true},
      {"ftp://example.com/file", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com/", false},  // the glob is over the text as given
      {" https://example.com/", false},
      {"", false},
      {"https://example.com/a b", false},
      {"https://example.com/\t", false},
      {"https://example.com/\nx", false},
      {"https://example.com/\x01", false},
      {"https://example.com/\x7F", false},
      {"https://example.com/\xC2\x85", false},      // next line
      {"https://example.com/\xC2\xA0", false},      // no-break space
      {"https://example.com/\xE2\x80\xA8", false},  // line separator
      {"https://example.com/\xFF", false},
      {"mailto:a@example.com?body=hi there", false},
      {"https://example.com/caf\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    auto result = check_opener_url(*admission, c.url);
    if (c.admitted) {
      EXPECT_TRUE(result) << c.url;
    } else {
      ASSERT_FALSE(result) << c.url;
      if (c.url.find('\xFF') == std::string_view::npos) {
        EXPECT_EQ(result.error(), "Not allowed to open url " + std::string(c.url));
      }
    }
  }
  // Without the scoped entry the settings-page schemes are lost.
  table_.allowed["plugin:opener|open_url"].pop_back();
  auto plain = check_call(table_, "plugin:opener|open_url", kMain);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(check_opener_url(*plain, "ms-settings:bluetooth"));
  EXPECT_TRUE(check_opener_url(*plain, "https://example.com/"));
}

TEST_F(Capabilities, OpenerHandsOverMailLinksWithTheirMessageFieldsOnly) {
  auto admission = check_call(table_, "plugin:opener|open_url", kMain);
  ASSERT_TRUE(admission);
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://example.com/?attach=x", "https://example.com/?attach=x"},
      {"mailto:a@example.com", "mailto:a@example.com"},
      {"mailto:a@example.com,b@example.com?subject=Hi&body=Line%0A2&cc=c@example.com&bcc=d@example.com",
       "mailto:a@example.com,b@example.com?subject=Hi&body=Line%0A2&cc=c@example.com&bcc=d@example.com"},
      {"mailto:a@example.com?attach=/home/ann/.ssh/id_ed25519&subject=Hi", "mailto:a@example.com?subject=Hi"},
      {"mailto:a@example.com?subject=Hi&ATTACHMENT=%2Fetc%2Fshadow&Body=x", "mailto:a@example.com?subject=Hi&Body=x"},
      {"mailto:a@example.com?attach=x", "mailto:a@example.com"},
      {"mailto:?to=a@example.com&subject=Hi&&", "mailto:?subject=Hi"},
      {"mailto:a@example.com?subjectx=1&cc", "mailto:a@example.com?cc"},
  };
  for (const auto& [url, opened] : cases) {
    auto result = check_opener_url(*admission, url);
    ASSERT_TRUE(result) << url;
    EXPECT_EQ(*result, opened) << url;
  }
}

TEST_F(Capabilities, HttpAdmitsTheTwoServiceHostsOverHttpsOnly) {
  for (std::string_view op : {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body",
                              "fetch_cancel_body", "clear_cookies"}) {
    auto admission = check_call(table_, "plugin:http|" + std::string(op), kWidget);
    ASSERT_TRUE(admission) << op;
    EXPECT_TRUE(check_http_url(*admission, "https://cloud.example/v1/me")) << op;
  }
  auto admission = check_call(table_, "plugin:http|fetch", kMain);
  ASSERT_TRUE(admission);
  struct Case {
    std::string_view url;
    bool admitted;
  };
  const Case cases[] = {
      {"https://cloud.example/", true},
      {"https://cloud.example", true},
      {"https://cloud.example/v1/devices?x=1&y=2#frag", true},
      {"https://CLOUD.example/v1", true},
      {"HTTPS://cloud.example/v1", true},
      {"https://cloud.example:443/v1", true},
      {"https://office.example/reports/new", true},
      {"http://cloud.example/v1", false},
      {"wss://cloud.example/v1", false},
      {"ftp://cloud.example/v1", false},
      {"https://cloud.example:8443/v1", false},
      {"https://cloud.example:80/v1", false},
      {"https://cloud-host@evil.example/", false},
      {"https://cloud.example@evil.example/", false},
      {"https://user:pass@cloud.example/", false},
      {"https://@cloud.example/", false},
      {"https://cloud.example.evil.example/", false},
      {"https://evilcloud.example/", false},
      {"https://cloud.example./", false},
      {"https://cloud%2Eexample/", false},
      {"https://cloud.example\\@evil.example/", false},
      {"https://[::1]/", false},
      {"https://127.0.0.1/", false},
      {"//cloud.example/v1", false},
      {"cloud.example/v1", false},
      {"", false},
      {"https://", false},
  };
  for (const Case& c : cases) {
    auto result = check_http_url(*admission, c.url);
    if (c.admitted) {
      EXPECT_TRUE(result) << c.url;
    } else {
      ASSERT_FALSE(result) << c.url;
      EXPECT_EQ(result.error(), "url not allowed on the configured scope: " + std::string(c.url));
    }
  }
}

TEST(UrlPatternMatch, PathAndDenyRules) {
  struct Case {
    std::string_view pattern;
    std::string_view url;
    bool matches;
  };
  const Case cases[] = {
      {"https://h.example/api/*", "https://h.example/api/x", true},
      {"https://h.example/api/*", "https://h.example/apix", false},
      {"https://h.example/api/*", "https://h.example/", false},
      {"http://h.example/*", "http://h.example:80/", true},
      {"http://h.example/*", "http://h.example:8080/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_pattern_match(c.pattern, c.url), c.matches) << c.pattern << " " << c.url;
  }
  Admission admission;
  admission.allow.push_back(ScopeValue{{"url", "https://h.example/*"}});
  admission.deny.push_back(ScopeValue{{"url", "https://h.example/admin/*"}});
  EXPECT_TRUE(check_http_url(admission, "https://h.example/user"));
  EXPECT_FALSE(check_http_url(admission, "https://h.example/admin/x"));
}

TEST(GlobMatch, WholeTextWithStars) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},          {"main", "mainx", false},
      {"main", "xmain", false},        {"*", "", true},
      {"a*b*c", "aXbYc", true},        {"a*b*c", "aXbYcZ", false},
      {"https://*", "https://a/b/c", true}, {"https://*", "http://a", false},
      {"*.example", "a.b.example", true},   {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
  }
}

}  // namespace
}  // namespace manifest
