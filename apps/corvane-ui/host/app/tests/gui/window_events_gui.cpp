// Window events of the program on real windows: the main window hides into the tray or closes
// without one, the widget only hides, surfacing brings the main window back, and the main
// window is fitted into the work area of its monitor.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "host_app/state.hpp"
#include "host_app/windows.hpp"
#include "shell/app.hpp"
#include "shell/plugins/desktop.hpp"

namespace host_app {
namespace {

// Turns the main loop without blocking, so the deadline is checked after every turn. It returns
// the same way on success and on timeout, so callers check the condition again afterwards.
void pump_until(const std::function<bool()>& done, int limit_ms = 10000) {
  // The clock counts microseconds: 10000 ms becomes 10,000,000. Widening before the multiplication
  // keeps a large limit from overflowing int.
  gint64 deadline = g_get_monotonic_time() + gint64{limit_ms} * 1000;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

// For effects that have no condition to wait on. Events are dispatched the whole time, whereas a
// plain sleep would leave them queued.
void pump_for(int ms) {
  gint64 until = g_get_monotonic_time() + gint64{ms} * 1000;
  while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

// Serves one page from memory, so no test needs files on disk. A failed build is recorded as a
// test failure and gives null, which each test must check before using the result.
std::unique_ptr<shell::App> build(std::vector<shell::WindowConfig> windows,
                                  std::unique_ptr<shell::Plugin> plugin = nullptr) {
  shell::AppConfig config;
  auto files = std::make_shared<shell::MapAssetProvider>();
  files->add("/index.html", "text/html", "<p>window events</p>");
  config.assets = files;
  config.windows = std::move(windows);
  shell::Builder builder(std::move(config));
  if (plugin) builder.plugin(std::move(plugin));
  // The program's own handler is what decides between hiding and closing in the tests below.
  builder.on_window_event(on_window_event);
  auto app = builder.build();
  EXPECT_TRUE(app) << (app ? "" : app.error());
  return app ? std::move(*app) : nullptr;
}

// A failed query counts as not visible, so it can never satisfy a wait for a visible window.
bool visible(shell::Window& w) { return w.is_visible().value_or(false); }

TEST(WindowEvents, WithATrayTheMainWindowHidesAndASurfaceBringsItBack) {
  auto app = build({{.label = "main", .title = "main", .width = 640, .height = 480}});
  ASSERT_TRUE(app);
  // The TrayIcon in the state is the only difference in set-up from the test without a tray, so it
  // alone accounts for the different outcome of the close.
  app->state().emplace<TrayIcon>();
  shell::Window* main = app->window("main");
  pump_until([&] { return visible(*main); });

  ASSERT_TRUE(main->close());
  pump_until([&] { return !visible(*main); });
  EXPECT_FALSE(visible(*main));
  EXPECT_EQ(app->window("main"), main) << "the close destroyed the main window";
  EXPECT_FALSE(app->exit_requested());

  // Minimized while hidden, so surfacing has two states to undo: showing the window alone would
  // leave it iconified.
  gtk_window_iconify(main->gtk_window());
  surface_main(*app);
  // A failed query counts as still minimized here, so an error cannot pass for success.
  pump_until([&] { return visible(*main) && !main->is_minimized().value_or(true); });
  EXPECT_TRUE(visible(*main));
  EXPECT_FALSE(main->is_minimized().value_or(true));
}

TEST(WindowEvents, ASecondLaunchHandsItsLinksOnAndSurfacesTheMainWindow) {
  auto app = build({{.label = "main", .title = "main", .width = 640, .height = 480}},
                   std::make_unique<shell::plugins::DeepLinkPlugin>(
                       std::vector<std::string>{"quillmoor-corvane"}, std::vector<std::string>{}));
  ASSERT_TRUE(app);
  std::vector<std::vector<std::string>> delivered;
  // Each call appends one list, so the comparison covers the number of calls as well as the links:
  // an empty expectation means the callback never ran.
  app->plugin<shell::plugins::DeepLinkPlugin>()->on_new_urls(
      [&](const std::vector<std::string>& urls) { delivered.push_back(urls); });
  shell::Window* main = app->window("main");
  pump_until([&] { return visible(*main); });

  struct Case {
    std::vector<std::string> args;
    std::vector<std::vector<std::string>> delivered;
  };
  // The first launch brings no link, yet must still surface the window. In the second, the flag
  // and the https address are left out and only the link with the registered scheme is handed on.
  for (const auto& c : std::initializer_list<Case>{
           {{"/usr/bin/corvane"}, {}},
           {{"/usr/bin/corvane", "--flag", "quillmoor-corvane://typing-test", "https://x.example/"},
            {{"quillmoor-corvane://typing-test"}}},
       }) {
    delivered.clear();
    // Hidden again for each case, otherwise the window shown by the previous round would satisfy
    // the check.
    ASSERT_TRUE(main->hide());
    pump_until([&] { return !visible(*main); });
    on_second_instance(*app, {c.args, "/elsewhere"});
    pump_until([&] { return visible(*main); });
    EXPECT_TRUE(visible(*main)) << c.args.size();
    EXPECT_EQ(delivered, c.delivered) << c.args.size();
  }
}

TEST(WindowEvents, WithoutATrayClosingTheMainWindowEndsTheProgram) {
  auto app = build({{.label = "main", .title = "main", .width = 640, .height = 480}});
  ASSERT_TRUE(app);
  ASSERT_TRUE(app->window("main")->close());
  // The window leaves the app only as the loop handles the close, so the lookup is repeated until
  // it gives null.
  pump_until([&] { return app->window("main") == nullptr; });
  EXPECT_EQ(app->window("main"), nullptr);
  EXPECT_TRUE(app->exit_requested());
  surface_main(*app);  // logs that there is no main window, and nothing else happens
}

TEST(WindowEvents, TheWidgetOnlyHides) {
  auto app = build({{.label = "main", .title = "main", .width = 640, .height = 480},
                    {.label = "typing-speed-widget", .title = "widget", .width = 200, .height = 80}});
  ASSERT_TRUE(app);
  shell::Window* widget = app->window("typing-speed-widget");
  pump_until([&] { return visible(*widget); });
  // No TrayIcon is in the state here: the widget hides without one, unlike the main window.
  ASSERT_TRUE(widget->close());
  pump_until([&] { return !visible(*widget); });
  EXPECT_FALSE(visible(*widget));
  EXPECT_EQ(app->window("typing-speed-widget"), widget);
  hide_widget(*app);  // already hidden: still fine
  EXPECT_FALSE(app->exit_requested());
}

TEST(WindowEvents, TheMainWindowIsFittedIntoItsMonitorsWorkArea) {
  auto app = build({{.label = "main", .title = "main", .width = 1000, .height = 700}});
  ASSERT_TRUE(app);
  shell::Window* main = app->window("main");
  pump_until([&] { return visible(*main); });
  // With a client size of 1000 by 700 this puts the right edge at 1900 or more and the bottom at
  // 1200 or more.
  ASSERT_TRUE(main->set_outer_position(900, 500));
  pump_until([&] { return main->outer_rect().value_or(shell::Rect{}).x == 900; });
  auto area = main->monitor_work_area();
  ASSERT_TRUE(area && *area);
  auto before = main->outer_rect();
  ASSERT_TRUE(before);
  // On a monitor large enough to hold that, the fit would have nothing to do and the checks below
  // would prove nothing.
  ASSERT_NE(fit_rect_to_area(*before, **area), *before) << "the window fits already";

  fit_main_window(*app);
  // The final position depends on the monitor, so there is no fixed value to wait for.
  pump_for(300);
  auto outer = main->outer_rect();
  ASSERT_TRUE(outer);
  // Fitting a rectangle that is already inside returns it unchanged, which makes equality the test
  // for being inside.
  EXPECT_EQ(fit_rect_to_area(*outer, **area), *outer) << outer->x << "," << outer->y;
  EXPECT_EQ(main->inner_size().value_or(std::pair{0u, 0u}), (std::pair{1000u, 700u}))
      << "a window that fits by moving keeps its size";
}

TEST(WindowEvents, AMaximizedWindowIsRestoredInsideTheWorkArea) {
  auto app = build({{.label = "main", .title = "main", .width = 1600, .height = 1000, .maximized = true}});
  ASSERT_TRUE(app);
  shell::Window* main = app->window("main");
  fit_main_window(*app);
  pump_until([&] { return main->placement() && main->placement()->maximized; });
  EXPECT_TRUE(main->is_maximized().value_or(false));
  auto area = main->monitor_work_area();
  ASSERT_TRUE(area && *area);

  ASSERT_TRUE(main->unmaximize());
  pump_until([&] { return !main->placement().value_or(shell::WindowPlacement{}).maximized; });
  pump_for(300);
  // The fit ran before the window manager framed the window, when only the client size is
  // known: that is what must fit.
  auto inner = main->inner_size();
  ASSERT_TRUE(inner);
  EXPECT_LE(inner->first, (*area)->width);
  EXPECT_LE(inner->second, (*area)->height);
  // The upper limits alone would also accept a window shrunk to almost nothing.
  EXPECT_GT(inner->first, (*area)->width / 2) << "shrunk more than the work area asks";
}

}  // namespace
}  // namespace host_app
