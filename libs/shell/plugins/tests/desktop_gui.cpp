// The page-facing desktop plug-ins inside a running application: what each operation answers,
// and what it hands to the desktop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/app.hpp"
#include "shell/plugins/desktop.hpp"

namespace shell::plugins {
namespace {

// Runs one operation as the window "main" and returns its answer. The responder writes to a local,
// so the plug-in must answer before invoke returns; one that does not leaves the failure "no
// answer".
Answer call(App& app, Plugin& plugin, std::string operation, nlohmann::json args,
            CapabilityScopes scopes = {}) {
  Answer answer{false, nullptr, "no answer"};
  plugin.invoke(app, PluginCall{std::move(operation), std::move(args), "main", std::move(scopes),
                                Responder([&](Answer a) { answer = std::move(a); })});
  return answer;
}

std::unique_ptr<App> make_app() {
  auto built = Builder(AppConfig{}).build();
  // EXPECT, since ASSERT returns without a value and cannot be used in a function that returns
  // one.
  EXPECT_TRUE(built) << built.error();
  return built ? std::move(*built) : nullptr;
}

TEST(DesktopPlugins, OpenerChecksTheScopeThenStartsTheOpener) {
  auto app = make_app();
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> checked;
  // The first function stands in for the scope check and the second records the command instead of
  // starting it. The check returns the address with "#narrowed" added, so the test can tell that
  // the opener starts what the check returned, not what the page sent.
  OpenerPlugin opener(
      [&](const CapabilityScopes& scopes, std::string_view url) -> std::expected<std::string, std::string> {
        checked.push_back(scopes.allow.at(0)["url"].get<std::string>() + " " + std::string(url));
        if (url.starts_with("https://")) return std::string(url) + "#narrowed";
        return std::unexpected("Not allowed to open url " + std::string(url));
      },
      [&](const std::vector<std::string>& argv) -> std::expected<void, std::string> {
        started.push_back(argv);
        return {};
      });
  CapabilityScopes scopes{{nlohmann::json{{"url", "https://*"}}}, {}};
  auto ok = call(*app, opener, "open_url", {{"url", "https://example.com/a b"}}, scopes);
  EXPECT_TRUE(ok.ok) << ok.error;
  auto refused = call(*app, opener, "open_url", {{"url", "file:///etc/passwd"}}, scopes);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Not allowed to open url file:///etc/passwd");
  auto missing = call(*app, opener, "open_url", nlohmann::json::object(), scopes);
  EXPECT_EQ(missing.error, "command open_url missing required key url");
  // Showing a file opens the folder that holds it: /etc/hostname starts xdg-open with /etc. The
  // file has to exist on the test machine, as the next case shows.
  auto shown = call(*app, opener, "reveal_item_in_dir", {{"path", "/etc/hostname"}});
  EXPECT_TRUE(shown.ok) << shown.error;
  auto absent = call(*app, opener, "reveal_item_in_dir", {{"path", "/no/such/file"}});
  EXPECT_EQ(absent.error, "no such file to show: /no/such/file");
  auto path = call(*app, opener, "open_path", {{"path", "/etc"}});
  EXPECT_EQ(path.error, "Command plugin:opener|open_path not found");
  // Only two entries: the call without a url fails before the check, and showing a file does not
  // consult it.
  EXPECT_EQ(checked, (std::vector<std::string>{"https://* https://example.com/a b",
                                               "https://* file:///etc/passwd"}));
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{
                         {"xdg-open", "https://example.com/a b#narrowed"}, {"xdg-open", "/etc"}}));
}

TEST(DesktopPlugins, NotificationsArePermittedAndShown) {
  auto app = make_app();
  std::vector<Notice> shown;
  std::optional<std::string> failure;
  NotificationPlugin plugin([&](const Notice& n) -> std::expected<void, std::string> {
    if (failure) return std::unexpected(*failure);
    shown.push_back(n);
    return {};
  });
  EXPECT_EQ(call(*app, plugin, "is_permission_granted", nullptr).value, true);
  EXPECT_EQ(call(*app, plugin, "request_permission", nullptr).value, "granted");
  auto sent = call(*app, plugin, "notify",
                   {{"options", {{"title", "Timer"}, {"body", "Couldn’t start the timer."}}}});
  EXPECT_TRUE(sent.ok) << sent.error;
  EXPECT_EQ(shown, (std::vector<Notice>{{"Timer", "Couldn’t start the timer."}}));
  // A missing nested key is named by its dotted path.
  EXPECT_EQ(call(*app, plugin, "notify", {{"options", {{"body", "x"}}}}).error,
            "command notify missing required key options.title");
  failure = "org.freedesktop.Notifications was not provided by any .service files";
  // The sender's error must reach the page unchanged.
  EXPECT_EQ(call(*app, plugin, "notify", {{"options", {{"title", "T"}}}}).error, *failure);
}

TEST(DesktopPlugins, ClipboardHoldsTheWrittenText) {
  auto app = make_app();
  ClipboardPlugin plugin;
  auto written = call(*app, plugin, "write_text", {{"text", "Quillmoor ✓ copy"}});
  EXPECT_TRUE(written.ok) << written.error;
  // Reads through GTK, not the plug-in, to prove the text is on the real clipboard. The call waits
  // for the text and gives a copy that the caller must free.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Quillmoor ✓ copy");
  g_free(text);
  // A value of the wrong type is reported like a missing key.
  EXPECT_EQ(call(*app, plugin, "write_text", {{"text", 3}}).error,
            "command write_text missing required key text");
}

TEST(DesktopPlugins, DeepLinksOfTheFirstLaunchAndOfLaterOnes) {
  auto app = make_app();
  // Of the launch arguments only the one with the registered scheme is kept; "corvane" is left
  // out.
  DeepLinkPlugin with({"quillmoor-corvane"}, {"corvane", "quillmoor-corvane://typing-test"});
  EXPECT_EQ(call(*app, with, "get_current", nullptr).value.dump(), R"(["quillmoor-corvane://typing-test"])");
  DeepLinkPlugin without({"quillmoor-corvane"}, {"corvane"});
  // Without a link the answer is null, not an empty list.
  EXPECT_EQ(call(*app, without, "get_current", nullptr).value, nullptr);
  std::vector<std::vector<std::string>> reported;
  without.on_new_urls([&](const std::vector<std::string>& urls) { reported.push_back(urls); });
  // A launch without a link must not call the handler, so just the second one is reported.
  without.handle_launch({"corvane"});
  without.handle_launch({"corvane", "quillmoor-corvane://auth/callback?state=s"});
  EXPECT_EQ(reported, (std::vector<std::vector<std::string>>{{"quillmoor-corvane://auth/callback?state=s"}}));
}

TEST(DesktopPlugins, RestartRelaunchesWithTheSameArgumentsAndEndsTheApp) {
  auto app = make_app();
  std::vector<std::string> relaunched;
  // The relaunch function only records its arguments, so no process is started.
  ProcessPlugin plugin({"/usr/bin/corvane", "--flag"},
                       [&](std::vector<std::string> argv) { relaunched = std::move(argv); });
  auto answer = call(*app, plugin, "restart", nullptr);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(relaunched, (std::vector<std::string>{"/usr/bin/corvane", "--flag"}));
  EXPECT_TRUE(app->exit_requested());
  // The exit requested before the loop starts must still count: run returns 0 instead of waiting
  // for events.
  EXPECT_EQ(app->run(), 0);
}

}  // namespace
}  // namespace shell::plugins
