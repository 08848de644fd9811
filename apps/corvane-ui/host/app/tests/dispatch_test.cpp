/*
 * Sends page commands through `command_dispatch` and checks their answers and error texts, mostly
 * character for character. The `Dispatch` fixture gives each test a scratch home folder, a fake
 * environment and a host that runs tasks on the calling thread, so the answer is there when `call`
 * returns. Tests add managed state only when they need it, which lets them check the error for
 * missing state too. They replace single host callbacks with ones that record what they were
 * given. The derived fixtures prepare the updater's settings files and the share folders.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <limits>
#include <set>

#include "host_app/commands.hpp"
#include "host_app/state.hpp"
#include "host_dialogs/dialogs.hpp"
#include "platform/crash_endpoint.hpp"
#include "host_updates/recovery.hpp"
#include "other_user_listener.hpp"

namespace host_app {
namespace {

namespace fs = std::filesystem;

// Answers from the map alone, so variables of the machine running the tests do not come through
// this interface. The transparent comparator lets `find` take a `string_view` without making a
// string.
class FakeEnvironment final : public platform::Environment {
 public:
  std::map<std::string, std::string, std::less<>> values;
  std::optional<std::string> get(std::string_view name) const override {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  // `at` throws when `HOME` is not in the map, so a test that empties `values` has to put it back.
  std::optional<std::string> passwd_home() const override { return values.at("HOME"); }
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because `mkdtemp` replaces the six X characters in place.
    char pattern[] = "/tmp/corvane-dispatch-XXXXXX";
    root_ = mkdtemp(pattern);
    // Only the names are set; the `data` and `config` folders are not created. Tests rely on that
    // to show that a command left nothing behind.
    env_.values = {{"HOME", root_.string()},
                   {"XDG_DATA_HOME", (root_ / "data").string()},
                   {"XDG_CONFIG_HOME", (root_ / "config").string()}};
  }
  void TearDown() override { fs::remove_all(root_); }

  // Dispatches one call and answers {handled, ok, value or error}; tasks run at once.
  struct Outcome {
    // False means the name was not in the table and no answer is expected; the other fields then
    // keep their initial values.
    bool handled;
    bool ok = false;
    nlohmann::ordered_json value;
    std::string error;
  };
  Outcome call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    Outcome out{false, false, nullptr, {}};
    // The responder writes into the local `out` by reference, so the answer must arrive before
    // `call` returns. The fixture's spawn, which runs each task at once, ensures that for task
    // commands as well.
    shell::CommandCall c{std::move(command), std::move(args), "main",
                         shell::Responder([&](shell::Answer a) {
                           out.ok = a.ok;
                           out.value = std::move(a.value);
                           out.error = std::move(a.error);
                         })};
    out.handled = command_dispatch(c, host_);
    // A call that was not handled still carries the responder that points at `out`; it is dropped
    // here, before `out` is returned.
    if (!out.handled) c.responder = shell::Responder();
    return out;
  }

  fs::path root_;
  FakeEnvironment env_;
  shell::ManagedState state_;
  // Counts how often a command asked for the main window.
  int surfaced_ = 0;
  // Declared last because it takes `state_` and `env_`: members are built in order of declaration
  // and destroyed in reverse, so the host never outlives them.
  CommandHost host_{state_, [this] { ++surfaced_; }, [](std::function<void()> task) { task(); },
                    env_};
};

TEST_F(Dispatch, TheTableHoldsEveryCommandOnceWithSixteenTasks) {
  std::set<std::string_view> names;
  int tasks = 0;
  for (const auto& c : command_table()) {
    // `insert` answers false in `second` for a name already seen, so a duplicate row is named in
    // the failure. The set alone would only show a count that is too low.
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    // The comparison adds 1 for a task and 0 for the rest.
    tasks += c.run == RunAs::Task;
  }
  EXPECT_EQ(names.size(), 43u);
  EXPECT_EQ(tasks, 16);

  // The page calls these names byte for byte; "T" marks the commands that run as tasks.
  const std::vector<std::string_view> expected{
      "host_os", "get_install_id", "daemon_ws_endpoint", "surface_main_window", "hotkeys_get",
      "hotkeys_set", "hotkeys_reset", "open_focus_shortcut", "focus_shortcuts_status",
      "ui_logs_tail", "ui_console_log T", "report_ui_error T", "telemetry_disclosure",
      "internal_build", "bench_power_enabled", "factory_mode_enabled", "get_onboarding_complete",
      "set_onboarding_complete", "confirm_app_update_healthy", "check_app_update T",
      "install_app_update T", "rollback_app_update T", "get_update_settings",
      "set_update_channel", "set_notify_before_install", "get_update_channel",
      "defer_update_offer", "clear_update_offer", "current_manifest_url",
      "app_update_recovery_state", "restart_daemon T", "repair_daemon T",
      "daemon_startup_failure", "open_login_items_settings T", "set_menu_bar_wpm",
      "write_share_image T", "show_share_sheet T", "ipc_open_path T", "ipc_open_settings_url T",
      "choose_save_path T", "choose_open_file T", "choose_folder T", "write_chosen_file T"};
  std::vector<std::string> actual;
  for (const auto& c : command_table())
    actual.push_back(std::string(c.name) + (c.run == RunAs::Task ? " T" : ""));
  // Compares the order too: moving a row in the command table fails here even though names and
  // counts still match.
  EXPECT_EQ(actual, std::vector<std::string>(expected.begin(), expected.end()));
}

TEST_F(Dispatch, NamesMatchExactlyOrTheCallIsNotHandled) {
  // Case, surrounding spaces and the hyphen each make a different name; nothing is trimmed or
  // folded before the lookup. The empty name is refused the same way.
  for (std::string_view name : {"Host_os", "host_os ", " host_os", "HOST_OS", "host-os", ""})
    EXPECT_FALSE(call(std::string(name)).handled) << name;
  auto os = call("host_os");
  ASSERT_TRUE(os.handled && os.ok);
  EXPECT_EQ(os.value, "linux");
}

TEST_F(Dispatch, ArgumentsAreReadInOrderWithTheShellsTexts) {
  struct Case {
    std::string command;
    nlohmann::json args;
    std::string error;
  };
  // The first argument that fails decides the text: `hotkeys_set` with no arguments names
  // `actionId`, not `accelerator`. The number cases sit just outside the type: 4294967296 is one
  // above the largest u32, and 18446744073709551615 fits an unsigned 64-bit integer but not an
  // i64. An element of the wrong type inside a list is reported under the list's own name.
  for (const auto& c : std::vector<Case>{
           {"hotkeys_set", {{"actionId", "open_corvane"}},
            "command hotkeys_set missing required key accelerator"},
           {"hotkeys_set", nlohmann::json::object(), "command hotkeys_set missing required key actionId"},
           {"hotkeys_set", {{"actionId", 3}, {"accelerator", "Ctrl+K"}},
            "invalid args `actionId` for command `hotkeys_set`: invalid type: integer `3`, expected a string"},
           {"defer_update_offer", {{"untilUnixSecs", 1.5}},
            "invalid args `untilUnixSecs` for command `defer_update_offer`: invalid type: floating point `1.5`, expected i64"},
           {"defer_update_offer", {{"untilUnixSecs", 18446744073709551615u}},
            "invalid args `untilUnixSecs` for command `defer_update_offer`: invalid value: integer `18446744073709551615`, expected i64"},
           {"choose_save_path", {{"title", "t"}, {"suggestedName", "s"}, {"filterName", "f"}, {"extensions", "ndjson"}},
            "invalid args `extensions` for command `choose_save_path`: invalid type: string \"ndjson\", expected a sequence"},
           {"choose_open_file", {{"title", "t"}, {"filterName", "f"}, {"extensions", {"hex", 3}}},
            "invalid args `extensions` for command `choose_open_file`: invalid type: integer `3`, expected a string"},
           {"write_chosen_file", {{"path", "/tmp/x"}}, "command write_chosen_file missing required key text"},
           {"set_onboarding_complete", {{"complete", "yes"}},
            "invalid args `complete` for command `set_onboarding_complete`: invalid type: string \"yes\", expected a boolean"},
           {"set_menu_bar_wpm", {{"wpm", -1}},
            "invalid args `wpm` for command `set_menu_bar_wpm`: invalid value: integer `-1`, expected u32"},
           {"set_menu_bar_wpm", {{"wpm", 4294967296}},
            "invalid args `wpm` for command `set_menu_bar_wpm`: invalid value: integer `4294967296`, expected u32"},
           {"report_ui_error", {{"report", "boom"}},
            "invalid args `report` for command `report_ui_error`: invalid type: string \"boom\", expected struct UiErrorReport"},
           {"write_share_image", {{"stem", "card"}, {"pngBase64", "AA=="}},
            "command write_share_image missing required key destination"},
       }) {
    auto out = call(c.command, c.args);
    // A bad argument is still a handled call: the command was found and refused its input, which
    // differs from an unknown name.
    ASSERT_TRUE(out.handled) << c.command;
    EXPECT_FALSE(out.ok) << c.command;
    EXPECT_EQ(out.error, c.error);
  }
}

TEST_F(Dispatch, TheMenuBarReadingIsTheNumberAndWpmAndNothingClearsIt) {
  // Without a tray the reading goes nowhere, and the call still answers null.
  auto bare = call("set_menu_bar_wpm", {{"wpm", 87}});
  ASSERT_TRUE(bare.ok);
  EXPECT_TRUE(bare.value.is_null());

  std::vector<std::optional<std::string>> titles;
  // Keeps the optional as it came, so the comparison below can tell a cleared reading from a text.
  host_.set_menu_bar_reading = [&](std::optional<std::string> text) -> std::expected<void, std::string> {
    titles.push_back(std::move(text));
    return {};
  };
  // 0 and 4294967295 are the ends of the u32 range, and 0 is a real reading rather than a request
  // to clear. A null and a missing argument both arrive as no text.
  for (auto args : {nlohmann::json{{"wpm", 87}}, nlohmann::json{{"wpm", 0}}, nlohmann::json{{"wpm", 4294967295u}},
                    nlohmann::json{{"wpm", nullptr}}, nlohmann::json::object()}) {
    auto out = call("set_menu_bar_wpm", args);
    ASSERT_TRUE(out.ok) << args.dump();
    EXPECT_TRUE(out.value.is_null());
  }
  EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{"87 wpm", "0 wpm", "4294967295 wpm", std::nullopt, std::nullopt}));

  // An error from the callback has to reach the page with its text unchanged.
  host_.set_menu_bar_reading = [](std::optional<std::string>) -> std::expected<void, std::string> {
    return std::unexpected("tray title refused");
  };
  EXPECT_EQ(call("set_menu_bar_wpm", {{"wpm", 3}}).error, "tray title refused");
}

TEST_F(Dispatch, TheOpenersRunTheirGuardsAndStartNothingOutsideADrive) {
  std::vector<std::vector<std::string>> started;
  // Records each start instead of running a program, so the last check can show that no refusal
  // came too late.
  host_.spawn_program = [&](const std::vector<std::string>& argv) -> std::expected<void, std::string> {
    started.push_back(argv);
    return {};
  };
  // The scratch folder lies under `/tmp` and so exists, but it is not on a removable volume;
  // existing is not enough.
  EXPECT_EQ(call("ipc_open_path", {{"path", root_.string()}}).error,
            "refusing to open a path outside a removable volume");
  // The same address is tried with and without `&x`. With it, the metacharacter guard answers;
  // without it, the guard lets it pass and the refusal comes from the lack of a program for such
  // pages here.
  EXPECT_EQ(call("ipc_open_settings_url", {{"url", "ms-settings:bluetooth&x"}}).error,
            "refusing to open settings URL with shell metacharacters: ms-settings:bluetooth&x");
  EXPECT_EQ(call("ipc_open_settings_url", {{"url", "ms-settings:bluetooth"}}).error,
            "open settings URL: no program on this system opens Windows or macOS settings pages");
  EXPECT_TRUE(started.empty());
}

TEST_F(Dispatch, InstallIdNeedsTheManagedStateAndAnswersItsText) {
  EXPECT_EQ(call("get_install_id").error,
            "state not managed for field `state` on command `get_install_id`. You must call "
            "`.manage()` before using this command");
  // The bytes already carry the version 4 and variant bits of a UUID (0x46 and 0x88), so the text
  // shows the same hex digits in groups of 4, 2, 2, 2 and 6 bytes.
  std::array<std::uint8_t, 16> bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77,
                                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  // No crash client is needed for this command, so the last field is null.
  state_.manage(AppState{{}, platform::InstallId::from_bytes(bytes), nullptr});
  auto first = call("get_install_id");
  EXPECT_EQ(first.value, "00112233-4455-4677-8899-aabbccddeeff");
  EXPECT_EQ(call("get_install_id").value, first.value);
}

TEST_F(Dispatch, TelemetryDisclosureAnswersTheFiveTexts) {
  auto out = call("telemetry_disclosure");
  ASSERT_TRUE(out.ok) << out.error;
  // Compares an array, so the order of the sentences counts as well as their wording.
  EXPECT_EQ(out.value, (nlohmann::json{
                           "Crash stack trace (function names, file basenames, line numbers).",
                           "Operating system name and version.",
                           "Quillmoor Corvane version.",
                           "An anonymous install identifier (random UUIDv4 generated on first launch).",
                           "A coarse focused-app class (e.g. \"editor\") \u2014 never the app name.",
                       }));
}

TEST_F(Dispatch, UiErrorReportsAreReadStrictlyAndHandedToTheCrashClient) {
  const auto paths = platform::UserPaths{root_ / "settings", root_ / "cache", root_ / "logs"};
  fs::create_directories(paths.settings_dir);
  // Crash reports are switched on in the preferences the client reads from `paths`; the test needs
  // that for anything to reach the transport.
  std::ofstream(paths.settings_dir / "preferences.json")
      << R"({"schema_version":1,"telemetry":{"crash_reports":true,"usage_telemetry":false}})";
  // The transport may be called from another thread than the test's, so both sides take this lock
  // around `sent`.
  std::mutex mutex;
  std::vector<std::string> sent;
  host_crash::ClientOptions options{paths, "00112233-4455-4677-8899-aabbccddeeff",
                                    platform::crash::parse_endpoint("https://0123456789abcdef0123456789abcdef@h.example/1"),
                                    [&](const platform::crash::Endpoint&, const std::string& body) {
                                      std::lock_guard lock(mutex);
                                      sent.push_back(body);
                                      // Stands for a successful answer from the endpoint, so the
                                      // client has no reason to keep the report.
                                      return std::optional<long>(200);
                                    }};
  // A generous limit, so that a slow machine still gets both reports out before the client gives
  // up on flushing.
  options.flush_limit = std::chrono::seconds(20);
  auto client = std::make_shared<host_crash::Client>(std::move(options));
  state_.manage(AppState{paths, platform::InstallId::from_bytes({}), client});
  state_.emplace<UiErrorReports>();

  // The message carries a marker, `abc123`, that the last check looks for in the outgoing body.
  // The file is a full page address with a query, to show what remains of it.
  const nlohmann::json object = {{"kind", "TypeError"}, {"message", "bad token abc123"}, {"mechanism", "react"},
                                 {"frames", {{{"function", "render"}, {"file", "https://tauri.localhost/assets/index.js?v=1"},
                                              {"line", 3}, {"column", nullptr}}}}};
  auto answered = call("report_ui_error", {{"report", object}});
  ASSERT_TRUE(answered.ok) << answered.error;
  EXPECT_EQ(answered.value, nullptr);
  // The same report as a list is accepted too, with the fields in the order kind, message,
  // mechanism, frames.
  auto array = call("report_ui_error", {{"report", {"E", "m", "onerror", nlohmann::json::array()}}});
  EXPECT_TRUE(array.ok) << array.error;
  // One field too many is refused rather than ignored, so a page and a program that disagree about
  // the report show it at once.
  auto extra = object;
  extra["trace"] = "x";
  EXPECT_EQ(call("report_ui_error", {{"report", extra}}).error,
            "invalid args `report` for command `report_ui_error`: unknown field `trace`, expected one of "
            "`kind`, `message`, `mechanism`, `frames`");
  EXPECT_EQ(call("report_ui_error", {{"report", {{"kind", "E"}}}}).error,
            "invalid args `report` for command `report_ui_error`: missing field `message`");

  // Two owners hold the client: this pointer and the managed state. Both have to let go before its
  // destructor runs, and only after that can `sent` be compared.
  client.reset();
  state_.find<AppState>()->crash_reports.reset();  // the guard's drop flushes the outbox
  std::lock_guard lock(mutex);
  // Four calls were made, but the two refused ones must send nothing.
  ASSERT_EQ(sent.size(), 2u);
  const auto first = nlohmann::json::parse(sent[0]);
  // The page's `react` arrives as type `ui.react`.
  EXPECT_EQ(first["exception"]["values"][0]["mechanism"], (nlohmann::json{{"type", "ui.react"}, {"handled", true}}));
  // Only the base name is left of the address: folder, host and `?v=1` are gone.
  EXPECT_EQ(first["exception"]["values"][0]["stacktrace"]["frames"][0]["filename"], "index.js");
  EXPECT_EQ(first["tags"], (nlohmann::json{{"install_id", "00112233-4455-4677-8899-aabbccddeeff"}}));
  // The page's message may hold private text, so no part of the body may contain it.
  EXPECT_EQ(sent[0].find("abc123"), std::string::npos);
}

TEST_F(Dispatch, FocusShortcutsAreNeverInstalledAndOnlyOnOrOffOpen) {
  auto status = call("focus_shortcuts_status");
  ASSERT_TRUE(status.ok) << status.error;
  EXPECT_EQ(status.value.dump(), R"({"on":false,"off":false})");

  struct Case {
    nlohmann::json args;
    bool ok;
    std::string error;
  };
  // The match is exact. In the fourth case the space belongs to the argument, so the error text
  // has two spaces before `off`.
  for (const auto& c : std::vector<Case>{
           {{{"which", "on"}}, true, ""},
           {{{"which", "off"}}, true, ""},
           {{{"which", "ON"}}, false, "unknown focus shortcut: ON"},
           {{{"which", " off"}}, false, "unknown focus shortcut:  off"},
           {{{"which", ""}}, false, "unknown focus shortcut: "},
           {nlohmann::json::object(), false, "command open_focus_shortcut missing required key which"},
           {{{"which", true}}, false,
            "invalid args `which` for command `open_focus_shortcut`: invalid type: boolean `true`, expected a string"},
       }) {
    auto out = call("open_focus_shortcut", c.args);
    ASSERT_TRUE(out.handled);
    EXPECT_EQ(out.ok, c.ok) << c.args.dump();
    EXPECT_EQ(out.error, c.error) << c.args.dump();
    if (c.ok) {
      EXPECT_EQ(out.value, nullptr);
    }
  }
}

TEST_F(Dispatch, TheOnboardingFlagIsReadAndWrittenInTheSettingsFolder) {
  // The folders are named but not created, which lets the next check see whether a refused call
  // touched the disk.
  const auto paths = platform::UserPaths{root_ / "settings", root_ / "local", root_ / "local" / "logs"};
  state_.manage(AppState{paths, platform::InstallId::from_bytes({}), nullptr});
  const auto file = paths.settings_dir / "settings.json";

  EXPECT_EQ(call("set_onboarding_complete", {{"complete", "yes"}}).ok, false);
  EXPECT_FALSE(fs::exists(paths.settings_dir));  // refused before the file is touched

  // No settings file yet: reading answers false instead of an error.
  auto first = call("get_onboarding_complete");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value, false);
  auto set = call("set_onboarding_complete", {{"complete", true}});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_EQ(set.value, nullptr);
  EXPECT_EQ(call("get_onboarding_complete").value, true);

  // The setter reads the file before it writes, so broken JSON stops it rather than being
  // overwritten. Column 3 is the `m`, after the brace and a space.
  std::ofstream(file) << "{ malformed";
  EXPECT_EQ(call("set_onboarding_complete", {{"complete", false}}).error,
            "settings file is malformed JSON: key must be a string at line 1 column 3");
}

// A listener of this user on 127.0.0.1 and its port.
class OwnListener {
 public:
  OwnListener() {
    // The port in `address` stays 0, so the system picks a free one at `bind`, and `getsockname`
    // then reads which one it was.
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Each step runs only if the one before it worked; after a failure `port_` stays 0.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 1) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~OwnListener() { ::close(fd_); }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(Dispatch, TheServiceEndpointFollowsTheDiscoveryFileOnEveryCall) {
  // No discovery file exists yet, which is a normal state and answers null.
  EXPECT_EQ(call("daemon_ws_endpoint").value, nullptr);
  auto dir = root_ / "data" / "Pembertal" / "Quillmoor Corvane" / "data";
  fs::create_directories(dir);
  auto write = [&](std::string_view text) { std::ofstream(dir / "ipc-discovery.json") << text; };
  // Two listeners with different ports: when the file changes from one to the other, an answer
  // remembered from the first call would show up as the wrong port.
  const OwnListener first, second;

  // The answer carries only the address and the token; `uds_path` from the same file is not passed
  // on.
  write(R"({"ws_url":")" + first.url() + R"(","token":"qmc_secret","uds_path":"/run/s.sock"})");
  EXPECT_EQ(call("daemon_ws_endpoint").value.dump(), R"({"url":")" + first.url() + R"(","token":"qmc_secret"})");
  // Without a token the key is still there, with null, so the page sees the same shape each time.
  write(R"({"ws_url":")" + second.url() + R"("})");
  EXPECT_EQ(call("daemon_ws_endpoint").value.dump(), R"({"url":")" + second.url() + R"(","token":null})");
  // A file that names no WebSocket address is treated like no file.
  write(R"({"uds_path":"/run/s.sock"})");
  EXPECT_EQ(call("daemon_ws_endpoint").value, nullptr);
  write("{ malformed");
  auto broken = call("daemon_ws_endpoint");
  // A malformed file also answers null with success, unlike a bad address, which the next test
  // shows to be an error.
  EXPECT_TRUE(broken.ok);
  EXPECT_EQ(broken.value, nullptr);
}

TEST_F(Dispatch, TheServiceEndpointIsHandedOverOnlyForThisUsersLoopbackListener) {
  auto dir = root_ / "data" / "Pembertal" / "Quillmoor Corvane" / "data";
  fs::create_directories(dir);
  // Writes the file anew for each address and returns the refusal text. Each one carries a token,
  // so a successful answer would have handed it out.
  auto refusal_for = [&](const std::string& url) {
    std::ofstream(dir / "ipc-discovery.json") << R"({"ws_url":")" + url + R"(","token":"qmc_secret"})";
    auto answer = call("daemon_ws_endpoint");
    EXPECT_FALSE(answer.ok) << answer.value.dump();
    return answer.error;
  };
  EXPECT_EQ(refusal_for("ws://192.0.2.7:4100"),
            "refusing the service's WebSocket address 192.0.2.7: only a loopback address is accepted");
  // Relies on nothing listening on port 1 of the test machine; the address itself is a loopback
  // one, so the check gets as far as the owner of the port.
  EXPECT_EQ(refusal_for("ws://127.0.0.1:1"), "refusing the service's WebSocket port 1: no listener of this user holds it");
  ipc_client::testing::OtherUserListener other;
  // The two refusals above have been checked by now, so a run without the needed rights skips only
  // the case of another user.
  if (!other.available()) GTEST_SKIP() << "cannot hold a listener as another user here (needs the super-user)";
  EXPECT_EQ(refusal_for("ws://127.0.0.1:" + std::to_string(other.port())),
            "refusing the service's WebSocket port " + std::to_string(other.port()) + ": it is held by another user");
}

TEST_F(Dispatch, CommandsWithoutTheirStateAnswerAClearErrorAndTasksGoToTheRuntime) {
  int spawned = 0;
  // Counts the tasks and still runs them at once, so `call` keeps working as before.
  host_.spawn = [&](std::function<void()> task) {
    ++spawned;
    task();
  };
  // This command is a task and goes through the spawn before it finds its state missing, so even
  // the failed call adds one to the count.
  EXPECT_EQ(call("choose_folder", {{"title", "Folder"}}).error,
            "state not managed for field `dialogs` on command `choose_folder`. You must call `.manage()` before using this command");
  EXPECT_EQ(call("hotkeys_get").value.dump(), "[]");  // before the shortcuts are set up
  EXPECT_EQ(call("surface_main_window").value, nullptr);
  EXPECT_EQ(surfaced_, 1);

  state_.manage(UiLog{std::make_shared<host_logging::UiLogRing>()});
  EXPECT_TRUE(call("ui_console_log", {{"level", "warn"}, {"message", "hello"}}).ok);
  // `choose_folder` and `ui_console_log` are the two tasks; `hotkeys_get` and
  // `surface_main_window` ran directly and must not be counted.
  EXPECT_EQ(spawned, 2);
  auto tail = call("ui_logs_tail", {{"maxLines", 5}});
  ASSERT_TRUE(tail.ok) << tail.error;
  // One line was logged, so one comes back although five were asked for. Its target is made from
  // the calling window's label, which is `main` in this fixture.
  ASSERT_EQ(tail.value.size(), 1u);
  EXPECT_EQ(tail.value[0]["message"], "hello");
  EXPECT_EQ(tail.value[0]["target"], "webview::main");
}

TEST_F(Dispatch, TheBuildFlagsAnswerTheFlavourAndNeverChange) {
  struct Case {
    BuildFlavour flavour;
    bool internal, bench_power, factory;
  };
  // In these cases the first flag decides both the internal build and the bench power answer, and
  // the second one decides factory mode.
  for (const auto& c : std::vector<Case>{{{false, false}, false, false, false},
                                         {{true, false}, true, true, false},
                                         {{true, true}, true, true, true}}) {
    host_.flavour = c.flavour;
    // Asked three times because the page may ask again at any time and must get the same answer;
    // the last round also sends an argument.
    for (int round = 0; round < 3; ++round) {
      for (auto [command, expected] : {std::pair{"internal_build", c.internal},
                                       std::pair{"bench_power_enabled", c.bench_power},
                                       std::pair{"factory_mode_enabled", c.factory}}) {
        // Arguments, when sent, change nothing.
        auto answer = call(command, round == 2 ? nlohmann::json{{"x", 1}} : nlohmann::json::object());
        ASSERT_TRUE(answer.ok) << command << ": " << answer.error;
        EXPECT_EQ(answer.value.dump(), expected ? "true" : "false") << command;
      }
    }
  }
}

TEST_F(Dispatch, InternalBuildsAnswerTheUpdateCheckWithoutTheFeed) {
  host_.flavour = {true, false};
  // No updater configuration is managed in this fixture, so a good answer shows that the flavour
  // is checked before anything of the updater is needed.
  auto answer = call("check_app_update");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value.dump(), R"({"kind":"internal-build"})");
}

TEST_F(Dispatch, TheDialogCommandsReachTheCallersWindowsDialogs) {
  std::vector<host_dialogs::DialogRequest> seen;
  std::optional<fs::path> next = root_ / "frames.ndjson";
  // Stands in for the desktop's dialogs: it records each request and answers with whatever `next`
  // holds at that moment.
  state_.emplace<host_dialogs::FileDialogs>([&](const host_dialogs::DialogRequest& r) -> host_dialogs::Choice {
    seen.push_back(r);
    return next;
  });
  auto chosen = call("choose_save_path", {{"title", "Export"}, {"suggestedName", "a.ndjson"}, {"filterName", "NDJSON"}, {"extensions", {"ndjson"}}});
  ASSERT_TRUE(chosen.ok) << chosen.error;
  EXPECT_EQ(chosen.value, (root_ / "frames.ndjson").string());
  // The path is accepted because the save dialog has just returned it. One choice allows one
  // write: the same path is refused when it is written again below.
  auto written = call("write_chosen_file", {{"path", chosen.value}, {"text", "é\n"}});
  ASSERT_TRUE(written.ok) << written.error;
  EXPECT_EQ(written.value, nullptr);
  // Read in binary mode, so the bytes of the accented letter and the newline are compared exactly
  // as stored.
  std::ifstream in(root_ / "frames.ndjson", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "é\n");
  EXPECT_EQ(call("write_chosen_file", {{"path", chosen.value}, {"text", "again"}}).error,
            chosen.value.get<std::string>() + " was not chosen in a save dialog");

  // An empty choice is what a cancelled dialog gives; the page then gets null, not an error.
  next = std::nullopt;
  EXPECT_TRUE(call("choose_open_file", {{"title", "Pick"}, {"filterName", "Firmware image"}, {"extensions", {"hex", "elf"}}}).value.is_null());
  EXPECT_TRUE(call("choose_folder", {{"title", "Folder"}}).value.is_null());
  // Three dialogs for five calls: `write_chosen_file` must not open one.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, host_dialogs::DialogKind::Save);
  EXPECT_EQ(seen[0].suggested_name, "a.ndjson");
  EXPECT_EQ(seen[0].window_label, "main");
  EXPECT_EQ(seen[1].kind, host_dialogs::DialogKind::OpenFile);
  EXPECT_EQ(seen[1].extensions, (std::vector<std::string>{"hex", "elf"}));
  EXPECT_EQ(seen[2].kind, host_dialogs::DialogKind::Folder);
}

// The update commands against the settings and recovery files of a scratch profile.
class UpdateCommands : public Dispatch {
 protected:
  void SetUp() override {
    // The base has to run first, since it creates `root_` and the environment from which the paths
    // below are made.
    Dispatch::SetUp();
    host_updates::UpdaterConfig config;
    config.feed_base = "https://updates.corvane.test";
    // The recovery record tests depend on this version: a record counts only if its `toVersion` is
    // 1.0.1.
    config.running_version = "1.0.1";
    state_.manage(config);
  }
  fs::path settings_dir() const { return root_ / "config" / "Pembertal" / "Quillmoor Corvane" / "config"; }
  fs::path settings_file() const { return settings_dir() / "update-settings.json"; }
  // Creates the folders as needed and replaces the whole file, so a test can put an older or
  // broken file in place at any point.
  void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Answers the value of a call that must succeed.
  nlohmann::ordered_json ok(std::string command, nlohmann::json args = nlohmann::json::object()) {
    auto out = call(command, std::move(args));
    EXPECT_TRUE(out.handled && out.ok) << command << ": " << out.error;
    return out.value;
  }
  // The settings file as the program writes it, byte for byte: two spaces of indentation, fixed
  // field order and no final newline. An empty date argument becomes `null`; any other is put in
  // quotes.
  static std::string record(std::string_view channel, bool notify, std::string_view deferred,
                            std::string_view offered) {
    auto text_or_null = [](std::string_view t) { return t.empty() ? std::string("null") : "\"" + std::string(t) + "\""; };
    return "{\n  \"schema_version\": 1,\n  \"channel\": \"" + std::string(channel) + "\",\n" +
           "  \"notify_before_install\": " + (notify ? "true" : "false") + ",\n" +
           "  \"deferred_until\": " + text_or_null(deferred) + ",\n" +
           "  \"first_offered_at\": " + text_or_null(offered) + "\n}";
  }
};

TEST_F(UpdateCommands, ReadingWithoutAFileAnswersTheDefaultsAndCreatesNothing) {
  EXPECT_EQ(ok("get_update_settings").dump(),
            R"({"schema_version":1,"channel":"release","notify_before_install":false,"deferred_until":null,"first_offered_at":null})");
  EXPECT_EQ(ok("get_update_channel"), "release");
  EXPECT_EQ(ok("current_manifest_url"), "https://updates.corvane.test/corvane/release/manifest.json");
  // The default channel is already `release`, so setting it must not create the file that the next
  // check looks for.
  EXPECT_EQ(ok("set_update_channel", {{"channel", "release"}}), nullptr);  // unchanged: no write
  EXPECT_FALSE(fs::exists(root_ / "config"));
}

TEST_F(UpdateCommands, SwitchingTheChannelSetsAskingAndForgetsTheOffer) {
  // Starts with both dates set, so that losing them on a switch can be seen.
  put(settings_file(), record("release", false, "2030-01-01T00:00:00Z", "2029-12-01T00:00:00Z"));
  EXPECT_EQ(ok("set_update_channel", {{"channel", "beta"}}), nullptr);
  // Moving to `beta` turns on asking before an install and clears both dates, since they belonged
  // to an offer on the old channel.
  EXPECT_EQ(read(settings_file()), record("beta", true, "", ""));
  EXPECT_EQ(ok("current_manifest_url"), "https://updates.corvane.test/corvane/beta/manifest.json");

  // The same channel again writes nothing, even over a changed file.
  put(settings_file(), record("beta", false, "2031-01-01T00:00:00Z", ""));
  EXPECT_EQ(ok("set_update_channel", {{"channel", "beta"}}), nullptr);
  EXPECT_EQ(read(settings_file()), record("beta", false, "2031-01-01T00:00:00Z", ""));

  // The channel may also come as a map with one key and a null value; it means the same as the
  // plain string `alpha`.
  EXPECT_EQ(ok("set_update_channel", {{"channel", {{"alpha", nullptr}}}}), nullptr);
  EXPECT_EQ(read(settings_file()), record("alpha", true, "", ""));
  EXPECT_EQ(ok("set_update_channel", {{"channel", "release"}}), nullptr);
  // Going back to `release` turns asking off again, although it was on for `alpha`.
  EXPECT_EQ(read(settings_file()), record("release", false, "", ""));

  // Channel names are case-sensitive, and the refusal lists the accepted ones.
  auto refused = call("set_update_channel", {{"channel", "Beta"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error,
            "invalid args `channel` for command `set_update_channel`: unknown variant `Beta`, expected one of "
            "`alpha`, `beta`, `release`");
  EXPECT_EQ(call("set_update_channel", {{"channel", 3}}).error,
            "invalid args `channel` for command `set_update_channel`: invalid type: integer `3`, expected string or map");
}

TEST_F(UpdateCommands, AskingDeferringAndClearingAlwaysWrite) {
  // False is already the default, yet the file is written; `set_update_channel` skips the write
  // for an unchanged value.
  EXPECT_EQ(ok("set_notify_before_install", {{"enabled", false}}), nullptr);
  EXPECT_EQ(read(settings_file()), record("release", false, "", ""));
  EXPECT_EQ(ok("set_notify_before_install", {{"enabled", true}}), nullptr);
  EXPECT_EQ(read(settings_file()), record("release", true, "", ""));

  struct Defer {
    std::int64_t seconds;
    std::string_view text;
  };
  // -1 has to round down into the previous day rather than towards zero. 951782400 falls on the
  // leap day of 2000, a century year that has one because it divides by 400. The last two rows are
  // the ends of the i64 range, whose years need more than four digits and, below zero, a sign.
  const Defer defers[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1798761599, "2026-12-31T23:59:59Z"},
      {-62135596800, "0001-01-01T00:00:00Z"},
      {-62167219200, "0000-01-01T00:00:00Z"},
      {std::numeric_limits<std::int64_t>::max(), "292277026596-12-04T15:30:07Z"},
      {std::numeric_limits<std::int64_t>::min(), "-292277022657-01-27T08:29:52Z"},
  };
  for (const auto& d : defers) {
    EXPECT_EQ(ok("defer_update_offer", {{"untilUnixSecs", d.seconds}}), nullptr);
    // Read back through a command, so the stored text has to survive both writing and reading.
    EXPECT_EQ(ok("get_update_settings")["deferred_until"], d.text) << d.seconds;
  }

  put(settings_file(), record("beta", true, "2030-01-01T00:00:00Z", "2029-12-01T00:00:00Z"));
  EXPECT_EQ(ok("clear_update_offer"), nullptr);
  // The dates go, while the channel and the asking flag stay as they were.
  EXPECT_EQ(read(settings_file()), record("beta", true, "", ""));
}

TEST_F(UpdateCommands, AMalformedFileFailsEveryCommandAndIsNeverWritten) {
  // Well-formed JSON, but with one key twice. Neither value is picked: the file counts as broken.
  const std::string malformed = R"({"channel": "release", "channel": "beta"})";
  put(settings_file(), malformed);
  // Column 24 is where the second `channel` key begins: the first pair takes columns 2 to 21, then
  // come the comma and a space.
  const std::string error = "json: duplicate field `channel` at line 1 column 24";
  struct Case {
    std::string command;
    nlohmann::json args;
  };
  // Writers are in the list as well as readers: each one has to read the file before it changes
  // it, so the error stops it in time.
  const Case cases[] = {{"get_update_settings", nlohmann::json::object()},
                        {"get_update_channel", nlohmann::json::object()},
                        {"set_update_channel", {{"channel", "beta"}}},
                        {"set_notify_before_install", {{"enabled", true}}},
                        {"defer_update_offer", {{"untilUnixSecs", 0}}},
                        {"clear_update_offer", nlohmann::json::object()},
                        {"current_manifest_url", nlohmann::json::object()}};
  for (const auto& c : cases) {
    auto out = call(c.command, c.args);
    EXPECT_FALSE(out.ok) << c.command;
    EXPECT_EQ(out.error, error) << c.command;
  }
  // The user's file is still there, unchanged, after all seven commands.
  EXPECT_EQ(read(settings_file()), malformed);
}

TEST_F(UpdateCommands, TheFirstCommandMovesALegacyFileOnce) {
  // The old folder name has no space between the two words; the current one in `settings_dir` has.
  const auto legacy = root_ / "config" / "Pembertal" / "QuillmoorCorvane" / "config" / "update-settings.json";
  put(legacy, R"({"channel":"alpha"})");
  EXPECT_EQ(ok("get_update_channel"), "alpha");
  // The content arrives as it was, not rewritten with defaults for the missing fields.
  EXPECT_EQ(read(settings_file()), R"({"channel":"alpha"})");
  // The old file is renamed, not deleted: nothing is lost, and the next command finds no legacy
  // file to move.
  EXPECT_TRUE(fs::exists(legacy.string() + ".migrated"));
  EXPECT_FALSE(fs::exists(legacy));
}

TEST_F(UpdateCommands, TheRecoveryRecordSpeaksOnlyToTheVersionItWasWrittenFor) {
  const auto file = settings_dir() / "app-update-recovery.json";
  // Without a record there is nothing to report and nothing to confirm, and both commands still
  // succeed.
  EXPECT_EQ(ok("app_update_recovery_state"), nullptr);
  EXPECT_EQ(ok("confirm_app_update_healthy"), nullptr);

  struct Case {
    std::string content;
    std::string answer;
  };
  // A usable record is answered in a fixed key order without unknown fields, as the second case
  // shows. It must end at the running version 1.0.1 and start from a different one. A missing
  // field, a wrong type, a cut text or a repeated key gives null instead of an error.
  const Case cases[] = {
      {R"({"fromVersion":"1.0.0","toVersion":"1.0.1","attempted":false})",
       R"({"fromVersion":"1.0.0","toVersion":"1.0.1","attempted":false})"},
      {R"({"attempted":true,"toVersion":"1.0.1","fromVersion":"1.0.0","extra":1})",
       R"({"fromVersion":"1.0.0","toVersion":"1.0.1","attempted":true})"},
      {R"({"fromVersion":"1.0.1","toVersion":"1.0.2","attempted":false})", "null"},  // written for another version
      {R"({"fromVersion":"1.0.1","toVersion":"1.0.1","attempted":false})", "null"},
      {R"({"fromVersion":"1.0.0","toVersion":"1.0.1"})", "null"},
      {R"({"fromVersion":"1.0.0","toVersion":"1.0.1","attempted":"no"})", "null"},
      {R"({"fromVersion":"1.0.0","toVersion":"1.0.1","attem)", "null"},  // cut short
      {R"({"fromVersion":"1.0.0","fromVersion":"1.0.0","toVersion":"1.0.1","attempted":false})", "null"},
  };
  for (const auto& c : cases) {
    put(file, c.content);
    EXPECT_EQ(ok("app_update_recovery_state").dump(), c.answer) << c.content;
  }
  // The file still holds the last case, which could not be read as a record; confirming removes it
  // all the same.
  EXPECT_EQ(ok("confirm_app_update_healthy"), nullptr);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(UpdateCommands, TheRecoveryRecordIsWrittenWholeWithoutAFinalNewline) {
  // Gets the fake environment, so the record lands in the scratch profile where `settings_dir`
  // points.
  ASSERT_TRUE(host_updates::write_recovery_record({"1.0.0", "1.0.1", false}, env_));
  const auto file = settings_dir() / "app-update-recovery.json";
  EXPECT_EQ(read(file), "{\n  \"fromVersion\": \"1.0.0\",\n  \"toVersion\": \"1.0.1\",\n  \"attempted\": false\n}");
  // Masked to the permission bits, then compared whole: the owner may read and write, and nobody
  // else has access.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A shorter record replaces a longer one completely.
  put(file, std::string(500, ' '));
  ASSERT_TRUE(host_updates::write_recovery_record({"1.0.0", "1.0.1", true}, env_));
  EXPECT_EQ(host_updates::read_recovery_record(env_), (host_updates::AppUpdateRecoveryState{"1.0.0", "1.0.1", true}));
}

}  // namespace
}  // namespace host_app

namespace host_app {
namespace {

class ShareDispatch : public Dispatch {
 protected:
  // Not part of `SetUp`, because the test first needs a call without the state. The share folder
  // is expected under this `cache` folder.
  void manage() {
    platform::UserPaths paths{root_ / "settings", root_ / "cache", root_ / "logs"};
    state_.manage(AppState{paths, platform::InstallId::from_bytes({}), nullptr});
  }
};

TEST_F(ShareDispatch, CardsAreWrittenWhereTheDestinationSaysAndOnlyCacheCardsAreShared) {
  const nlohmann::json card{{"stem", "typing-test"}, {"pngBase64", "iVBORw0KGgo="}};
  // No state is managed yet, but the unknown destination is what gets reported: arguments are read
  // before the state is looked up. The next call, with a good destination, reaches the missing
  // state.
  EXPECT_EQ(call("write_share_image", {{"stem", "x"}, {"pngBase64", "iVBORw0KGgo="}, {"destination", "Downloads"}}).error,
            "invalid args `destination` for command `write_share_image`: unknown variant `Downloads`, expected `cache` or "
            "`downloads`");
  EXPECT_EQ(call("write_share_image", {{"stem", "x"}, {"pngBase64", "iVBORw0KGgo="}, {"destination", "cache"}}).error,
            "state not managed for field `state` on command `write_share_image`. You must call `.manage()` before using "
            "this command");
  manage();
  auto args = card;
  args["destination"] = "cache";
  auto cached = call("write_share_image", args);
  ASSERT_TRUE(cached.ok) << cached.error;
  const fs::path cached_path = cached.value.get<std::string>();
  EXPECT_EQ(cached_path.parent_path(), root_ / "cache" / "share");

  // Without user-dirs.dirs, Downloads is the home folder.
  args["destination"] = nlohmann::json{{"downloads", nullptr}};
  // A different stem, so this card has no namesake in the cache folder that could make the refusal
  // below pass by mistake.
  args["stem"] = "only in downloads";
  auto saved = call("write_share_image", args);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(fs::path(saved.value.get<std::string>()).parent_path(), root_);

  // This card exists and was written by the program, but outside the cache folder, so it is
  // refused like a foreign file.
  EXPECT_EQ(call("show_share_sheet", {{"path", saved.value}, {"title", "t"}}).error, "not a share card");
  EXPECT_EQ(call("show_share_sheet", {{"path", "/etc/passwd"}, {"title", "t"}}).error, "not a share card");
  // The cached card passes the check, and only then does the missing clipboard callback show.
  EXPECT_EQ(call("show_share_sheet", {{"path", cached.value}, {"title", "t"}}).error, "the clipboard is not available");
  std::vector<fs::path> copied;
  host_.copy_image_to_clipboard = [&](const fs::path& png) -> std::expected<void, std::string> {
    copied.push_back(png);
    return {};
  };
  // Only the file name of the given path counts: it is looked up in the share folder, so
  // `/elsewhere/` plus the name leads to the cached card, and that is the path the callback
  // receives.
  auto shared = call("show_share_sheet", {{"path", "/elsewhere/" + cached_path.filename().string()}, {"title", "Typing test result"}});
  ASSERT_TRUE(shared.ok) << shared.error;
  EXPECT_TRUE(shared.value.is_null());
  EXPECT_EQ(copied, std::vector<fs::path>{cached_path});
}

}  // namespace
}  // namespace host_app
