/*
 * Checks the application context that the build embeds, and the code that creates it. The Context
 * tests share one GeneratedContext, built once by embedded::build_context(), and compare its
 * configuration, plugin settings, package data, icon and assets with literal values. The other
 * tests need no shared state: they parse versions, feed an unreadable icon to generate_context,
 * and run create_context_on_thread with a builder of their own, once to success and once to a
 * thrown exception.
 */
#include "manifest/context.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <stdexcept>

#include "asset_fixture.hpp"
#include "manifest/embedded.hpp"
#include "platform/log.hpp"

namespace manifest {
namespace {

// Tests here must only read the shared context, since a change made by one would be visible to
// those that run after it.
class Context : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // googletest calls this once before the first test of the suite, so the embedded data is
    // turned into a context a single time and not per test.
    context_ = new GeneratedContext(embedded::build_context());
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  static GeneratedContext* context_;
};
GeneratedContext* Context::context_ = nullptr;

TEST_F(Context, HoldsTheConfiguredIdentityAndWindow) {
  const AppConfig& config = context_->config;
  EXPECT_EQ(config.product_name, "Quillmoor Corvane");
  EXPECT_EQ(config.version, "1.0.1");
  EXPECT_EQ(config.identifier, "com.pembertal.quillmoor-corvane");
  EXPECT_EQ(config.frontend_dist, "../dist");
  EXPECT_EQ(config.dev_url.buffer(), "http://localhost:1420/");
  EXPECT_EQ(config.dev_url.port_number(), 1420);
  // This is an ASSERT because the next line indexes windows[0]; with EXPECT the test would go on
  // and read from an empty vector.
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Quillmoor Corvane");
  EXPECT_EQ(main.width, 1280.0);
  EXPECT_EQ(main.height, 900.0);
  EXPECT_TRUE(main.maximized);
  // The flags are joined into one condition, so a failure tells that one of them is off but not
  // which.
  EXPECT_TRUE(main.create && main.visible && main.focus && main.focusable && main.resizable &&
              main.maximizable && main.minimizable && main.closable && main.decorations &&
              main.shadow && main.drag_drop);
  EXPECT_FALSE(main.center || main.fullscreen || main.transparent || main.always_on_top ||
               main.always_on_bottom || main.visible_on_all_workspaces ||
               main.content_protected || main.skip_taskbar || main.incognito ||
               main.zoom_hotkeys || main.browser_extensions || main.use_https_scheme);
  // The setting is optional, and unset is a state of its own: a configured false would fail here
  // too.
  EXPECT_FALSE(main.devtools.has_value());
  // The policy is compared with configured_csp() and not with a literal; csp_test.cpp pins the
  // literal text.
  EXPECT_EQ(config.csp.header_text(), configured_csp().header_text());
  EXPECT_EQ(config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
  EXPECT_EQ(config.external_bin, (std::vector<std::string>{"binaries/quillmoor-corvaned"}));
}

TEST_F(Context, PluginSettings) {
  const auto& plugins = context_->config.plugins;
  EXPECT_EQ(plugins["deep-link"].dump(), R"({"desktop":{"schemes":["quillmoor-corvane"]}})");
  const auto& updater = plugins["updater"];
  // The exact count makes an added updater setting fail here until the test covers it.
  ASSERT_EQ(updater.size(), 3u);
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  std::string endpoint = updater["endpoints"][0].get<std::string>();
  // Only the scheme and the end of the path are fixed, so the host can change without touching
  // this test.
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_TRUE(endpoint.ends_with("/corvane/release/manifest.json")) << endpoint;
  EXPECT_EQ(updater["windows"].dump(), R"({"installMode":"passive"})");
  std::string pubkey = updater["pubkey"].get<std::string>();
  // Length and alphabet are checked without decoding. 152 is a multiple of four, as padded Base64
  // requires.
  EXPECT_EQ(pubkey.size(), 152u);
  EXPECT_EQ(pubkey.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
}

TEST_F(Context, PackageInfoIconAndParts) {
  const PackageInfo& package = context_->package_info;
  EXPECT_EQ(package.name, "Quillmoor Corvane");
  // The two empty braces are the pre-release identifiers and the build metadata.
  EXPECT_EQ(package.version, (SemanticVersion{1, 0, 1, {}, {}}));
  EXPECT_EQ(package.version.text(), "1.0.1");
  EXPECT_EQ(package.description, "Quillmoor Corvane desktop UI");
  EXPECT_EQ(package.package_name, "corvane-ui");
  EXPECT_NE(package.authors.find('@'), std::string::npos);
  ASSERT_TRUE(context_->default_window_icon);
  EXPECT_EQ(context_->default_window_icon->width, 32u);
  EXPECT_EQ(context_->default_window_icon->height, 32u);
  ASSERT_TRUE(context_->assets);
  // get_file decompresses, so this shows that the entry exists and also that it decodes.
  EXPECT_TRUE(context_->assets->get_file("/index.html"));
  EXPECT_TRUE(context_->capabilities.allowed.contains("plugin:event|listen"));
}

// Covers the numeric core: exactly three numbers, without leading zeros. The parser also accepts
// pre-release and build suffixes, which semantic_version_test.cpp covers.
TEST(SemanticVersion, ParsesThreeNumbersOnly) {
  struct Case {
    std::string_view text;
    std::optional<SemanticVersion> version;
  };
  const Case cases[] = {
      {"1.0.1", SemanticVersion{1, 0, 1, {}, {}}}, {"10.20.30", SemanticVersion{10, 20, 30, {}, {}}},
      {"1.0", std::nullopt},               {"1.0.1.2", std::nullopt},
      {"01.0.1", std::nullopt},            {"1.0.x", std::nullopt},
      {"", std::nullopt},                  {"1..1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_semantic_version(c.text), c.version) << c.text;
  // The minor number outranks the patch: 1.0.1 is below 1.1.0 although its patch is higher.
  EXPECT_LT((SemanticVersion{1, 0, 1, {}, {}}), (SemanticVersion{1, 1, 0, {}, {}}));
}

TEST(DefaultWindowIcon, AnUnreadableIconLeavesNoneAndWarns) {
  std::vector<std::string> warnings;
  // The dispatcher is global and captures the local vector by reference, so it has to be removed
  // before this test returns.
  platform::log::set_dispatcher([&](const platform::log::Event& e) {
    if (e.level == platform::log::Level::Warn) warnings.emplace_back(e.message);
  });
  GeneratedContext context;
  const std::uint8_t junk[] = {'G', 'I', 'F', '8'};
  // The fixture is a temporary that dies at the end of this statement, so only the icon and the
  // warnings are looked at afterwards.
  generate_context(context, testing::AssetFixture{{}}.record(), junk);
  platform::log::set_dispatcher({});
  EXPECT_FALSE(context.default_window_icon);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "failed to load the default window icon from the application icon "
                          "resource: not a PNG image"}));
}

TEST(ContextThread, RunsOnAnEightMebibyteStackAndHandsTheContextBack) {
  std::size_t stack = 0;
  // Linux limits a thread name to 16 bytes with its terminator, so "create-context" with its 14
  // characters fits.
  char name[32] = {};
  bool other_thread = false;
  pthread_t caller = pthread_self();
  GeneratedContext context = create_context_on_thread([&](GeneratedContext& slot) {
    pthread_attr_t attr;
    // Reads the attributes of the running thread, so the size is what the thread really got and
    // not what was asked for. The filled attr has to be destroyed again.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
    slot.config.product_name = "built there";
  });
  EXPECT_GE(stack, kManifestThreadStack);
  EXPECT_STREQ(name, "create-context");
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(context.config.product_name, "built there");
}

TEST(ContextThreadDeathTest, AFailureInsideEndsTheProcessWithCode101) {
  // The threadsafe style starts the test binary afresh for the child process instead of only
  // forking, which matters because the statement creates a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchored pattern must match all of standard error, so the exception's own text, "broken
  // constant", must not appear there.
  EXPECT_EXIT(create_context_on_thread(
                  [](GeneratedContext&) { throw std::runtime_error("broken constant"); }),
              ::testing::ExitedWithCode(101),
              "^the built-in context panicked during its creation\n$");
}

}  // namespace
}  // namespace manifest
