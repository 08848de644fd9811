/*
 * Checks the hotkey logic without an X server or a front-end: a fake registrar logs its calls, a
 * temporary environment keeps the settings file apart, and captured log lines show what is
 * reported. Rig joins these into one HotkeyHost, so a test sets the inputs, calls a command or
 * apply_hotkeys, then reads the store, the calls, the emitted events and the file. The tests go
 * from a single registration pass to the status JSON, the set, get and reset commands, apply, and
 * key presses. Inputs must be set before the call they are meant to affect.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "hotkeys/hotkeys.hpp"
#include "platform/log.hpp"

namespace hotkeys {
namespace {

namespace fs = std::filesystem;
using platform::settings::HotkeyBindings;

// Records every call; refuses the accelerators it is told to, as another client's grab would.
class FakeRegistrar final : public HotkeyRegistrar {
 public:
  // Points at a log the test owns, so the calls can still be read after a host has finished with
  // the registrar it made.
  std::vector<std::string>* calls;
  // Matched by exact text: refusing "Ctrl+Alt+X" still lets "Ctrl+Alt+x" through, which one of the
  // duplicate cases depends on.
  std::map<std::string, std::string> refusals;
  bool fail_unregister = false;

  explicit FakeRegistrar(std::vector<std::string>* log) : calls(log) {}
  std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                     HotkeyAction action) override {
    // Logged before the refusal check, so a refused request shows up too. The action is written as
    // its number, as in "register Ctrl+Alt+T 1".
    calls->push_back("register " + std::string(accelerator) + " " +
                     std::to_string(static_cast<int>(action)));
    if (auto it = refusals.find(std::string(accelerator)); it != refusals.end())
      return std::unexpected(it->second);
    return {};
  }
  std::expected<void, std::string> unregister_all() override {
    calls->push_back("unregister_all");
    if (fail_unregister) return std::unexpected(std::string("no connection"));
    return {};
  }
};

// Collects log events as "LEVEL target text" lines while it lives. The dispatcher holds a pointer
// to this object, so it must stay where it was constructed.
struct CapturedLog {
  std::vector<std::string> lines;
  CapturedLog() {
    platform::log::set_dispatcher([this](const platform::log::Event& e) {
      lines.push_back(std::string(platform::log::level_name(e.level)) + " " +
                      std::string(e.target) + " " + platform::log::event_text(e));
    });
  }
  // Clears the dispatcher so that later log events do not write into a destroyed object.
  ~CapturedLog() { platform::log::set_dispatcher({}); }
};

class TempEnvironment final : public platform::Environment {
 public:
  fs::path root;
  TempEnvironment() {
    // The process id keeps parallel test processes apart, and the counter keeps apart several
    // environments within one process.
    root = fs::temp_directory_path() /
           ("hotkeys-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    fs::create_directories(root);
  }
  ~TempEnvironment() override { fs::remove_all(root); }
  // Names other than these three read as unset, so the variables of the machine running the tests
  // cannot leak in.
  std::optional<std::string> get(std::string_view name) const override {
    if (name == "HOME") return root.string();
    if (name == "XDG_CONFIG_HOME") return (root / "config").string();
    if (name == "XDG_DATA_HOME") return (root / "data").string();
    return std::nullopt;
  }
  std::optional<std::string> passwd_home() const override { return root.string(); }
  // Asks the same resolver that the tests use for loading, so the path follows the resolver's
  // rules and is not spelled out twice.
  fs::path settings_file() const {
    return platform::resolve_user_paths(*this)->settings_dir / "settings.json";
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

// A file that cannot be opened reads as empty text, so tests that care about absence use
// fs::exists.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The callbacks below capture this, so a Rig must not be copied or moved. The host is declared
// last and is therefore destroyed first, while the store, the log and the environment it points to
// still exist.
struct Rig {
  TempEnvironment env;
  HotkeyStatusStore store;
  std::vector<std::string> calls;
  std::map<std::string, std::string> refusals;
  bool known = false;
  std::vector<std::pair<std::string, std::string>> emitted;
  std::optional<std::string> emit_failure;
  HotkeyHost host;

  Rig() {
    host.store = &store;
    // Runs when the host asks for a registrar and copies the refusals at that moment, so a test
    // must fill them in before the command. The call log is shared, so calls from several
    // registrars end up in one list.
    host.make_registrar = [this] {
      auto r = std::make_unique<FakeRegistrar>(&calls);
      r->refusals = refusals;
      return r;
    };
    host.tallowmere_known = [this] { return known; };
    // Stands in for the real parser: text containing "Bogus" is refused with a reason, and other
    // text is accepted.
    host.check_accelerator = [](std::string_view text) -> std::optional<std::string> {
      if (text.find("Bogus") != std::string_view::npos) return std::string("unknown key Bogus");
      return std::nullopt;
    };
    host.emit = [this](std::string_view event,
                       const nlohmann::ordered_json& payload) -> std::expected<void, std::string> {
      // A failing emit records nothing, so emitted holds just the events that got through.
      if (emit_failure) return std::unexpected(*emit_failure);
      emitted.emplace_back(std::string(event), payload.dump());
      return {};
    };
    host.env = &env;
  }
};

// The order is that of the actions: open-corvane, timer.toggle, wordometer.toggle,
// focus.toggleProfile. The entries and the status list keep the same order, so index 1 is the
// timer throughout.
HotkeyBindings bindings(std::string a, std::string b, std::string c, std::string d) {
  return HotkeyBindings{std::move(a), std::move(b), std::move(c), std::move(d)};
}

constexpr const char* kDuplicate = "This shortcut is already assigned to another Corvane action.";
// The text shown to the user for a refusal, whatever reason the registrar gave.
constexpr const char* kRefused =
    "This shortcut is already used by another app or a system shortcut. Choose a different "
    "combination.";

// Each row runs one pass and compares both the entries and the exact registrar calls, because an
// entry alone would not show an extra or missing request. An expected entry reads action, trimmed
// accelerator, error, registered, withheld.
TEST(RegistrationPass, EntriesForEachRule) {
  struct Case {
    const char* name;
    HotkeyBindings bindings;
    bool known;
    // Accelerator text to the registrar's reason; the reason must not appear in the entries.
    std::map<std::string, std::string> refusals;
    std::array<HotkeyRegistration, 4> expected;
    std::vector<std::string> calls;
  };
  using A = HotkeyAction;
  // In the ASCII case row, "Ctrl+Alt+C" registers first, so "ctrl+alt+c" and "CTRL+ALT+C" are
  // duplicates and never reach the registrar. "Alt+Ctrl+C" has its parts in another order, so it
  // is not a duplicate; it is requested and refused there. That leaves calls for actions 0 and 2
  // only, after unregister_all.
  const Case cases[] = {
      {"no Tallowmere: only the window shortcut registers",
       HotkeyBindings::defaults(), false, {},
       {{{A::OpenCorvane, "Ctrl+Alt+C", {}, true, false},
         {A::TimerToggle, "Ctrl+Alt+T", {}, false, true},
         {A::WordometerToggle, "Ctrl+Alt+W", {}, false, true},
         {A::FocusToggleProfile, "Ctrl+Alt+F", {}, false, true}}},
       {"unregister_all", "register Ctrl+Alt+C 0"}},
      {"Tallowmere known: all four, in order", HotkeyBindings::defaults(), true, {},
       {{{A::OpenCorvane, "Ctrl+Alt+C", {}, true, false},
         {A::TimerToggle, "Ctrl+Alt+T", {}, true, false},
         {A::WordometerToggle, "Ctrl+Alt+W", {}, true, false},
         {A::FocusToggleProfile, "Ctrl+Alt+F", {}, true, false}}},
       {"unregister_all", "register Ctrl+Alt+C 0", "register Ctrl+Alt+T 1",
        "register Ctrl+Alt+W 2", "register Ctrl+Alt+F 3"}},
      {"blank texts: trimmed to empty, withheld only for device actions without a Tallowmere",
       bindings("  ", "\t", " Ctrl+Alt+W\u00a0", ""), false, {},
       {{{A::OpenCorvane, "", {}, false, false},
         {A::TimerToggle, "", {}, false, true},
         {A::WordometerToggle, "Ctrl+Alt+W", {}, false, true},
         {A::FocusToggleProfile, "", {}, false, true}}},
       {"unregister_all"}},
      {"empty with a Tallowmere is not withheld", bindings("", "", "Ctrl+Alt+W", ""), true, {},
       {{{A::OpenCorvane, "", {}, false, false},
         {A::TimerToggle, "", {}, false, false},
         {A::WordometerToggle, "Ctrl+Alt+W", {}, true, false},
         {A::FocusToggleProfile, "", {}, false, false}}},
       {"unregister_all", "register Ctrl+Alt+W 2"}},
      {"duplicate by ASCII case of a registered earlier entry",
       bindings("Ctrl+Alt+C", "ctrl+alt+c", "Alt+Ctrl+C", "CTRL+ALT+C"), true,
       {{"Alt+Ctrl+C", "already grabbed"}},
       {{{A::OpenCorvane, "Ctrl+Alt+C", {}, true, false},
         {A::TimerToggle, "ctrl+alt+c", kDuplicate, false, false},
         {A::WordometerToggle, "Alt+Ctrl+C", kRefused, false, false},
         {A::FocusToggleProfile, "CTRL+ALT+C", kDuplicate, false, false}}},
       {"unregister_all", "register Ctrl+Alt+C 0", "register Alt+Ctrl+C 2"}},
      {"a refused entry never counts as an earlier duplicate",
       bindings("Ctrl+Alt+X", "Ctrl+Alt+x", "Ctrl+Alt+W", "Ctrl+Alt+F"), true,
       {{"Ctrl+Alt+X", "taken"}},
       {{{A::OpenCorvane, "Ctrl+Alt+X", kRefused, false, false},
         {A::TimerToggle, "Ctrl+Alt+x", {}, true, false},
         {A::WordometerToggle, "Ctrl+Alt+W", {}, true, false},
         {A::FocusToggleProfile, "Ctrl+Alt+F", {}, true, false}}},
       {"unregister_all", "register Ctrl+Alt+X 0", "register Ctrl+Alt+x 1",
        "register Ctrl+Alt+W 2", "register Ctrl+Alt+F 3"}},
      {"withheld entries never count as earlier duplicates either",
       bindings("", "Ctrl+Alt+T", "", ""), false, {},
       {{{A::OpenCorvane, "", {}, false, false},
         {A::TimerToggle, "Ctrl+Alt+T", {}, false, true},
         {A::WordometerToggle, "", {}, false, true},
         {A::FocusToggleProfile, "", {}, false, true}}},
       {"unregister_all"}},
  };
  for (const auto& c : cases) {
    // A new log and registrar for each row, so calls from one row cannot hide a mistake in the
    // next.
    std::vector<std::string> calls;
    FakeRegistrar registrar(&calls);
    registrar.refusals = c.refusals;
    auto entries = register_hotkeys(registrar, c.bindings, c.known);
    EXPECT_EQ(entries, c.expected) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

TEST(RegistrationPass, LogsWithTheRegistrarTextOnlyInTheLog) {
  CapturedLog log;
  std::vector<std::string> calls;
  FakeRegistrar registrar(&calls);
  registrar.fail_unregister = true;
  registrar.refusals = {{"Ctrl+Alt+T", "X error: BadAccess"}};
  auto entries = register_hotkeys(registrar, HotkeyBindings::defaults(), true);
  // The entry carries the fixed text for the user; "X error: BadAccess" shows up in the log line
  // checked below.
  EXPECT_EQ(entries[1].error, kRefused);
  EXPECT_EQ(calls.size(), 5u);  // the failed unregister does not stop the pass
  // Stops the test when lines are missing, since the checks that follow index the first three.
  ASSERT_GE(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0],
            "WARN corvane_ui_lib::hotkeys global hotkeys: unregister_all failed; continuing "
            "error=\"no connection\"");
  EXPECT_EQ(log.lines[1],
            "INFO corvane_ui_lib::hotkeys global hotkey registered action=\"open-corvane\" "
            "accelerator=\"Ctrl+Alt+C\"");
  EXPECT_EQ(log.lines[2],
            "WARN corvane_ui_lib::hotkeys global hotkey registration refused "
            "action=\"timer.toggle\" accelerator=\"Ctrl+Alt+T\" error=\"X error: BadAccess\"");
}

// Compares the dumped text, not parsed values, so key names, key order and null against an empty
// string are all fixed. A store that no pass has filled gives an empty list.
TEST(StatusList, ExactJsonInStoreOrder) {
  HotkeyStatusStore store;
  EXPECT_EQ(hotkey_statuses(store).dump(), "[]");
  std::vector<std::string> calls;
  FakeRegistrar registrar(&calls);
  registrar.refusals = {{"Ctrl+Alt+F", "taken"}};
  // One pass covers three outcomes: registered, blank and refused. The blank timer has no error
  // and is not withheld, because the last argument says a Tallowmere is known.
  auto entries = register_hotkeys(registrar, bindings("Ctrl+Alt+C", "", "Ctrl+Alt+W", "Ctrl+Alt+F"), true);
  store_hotkey_statuses(store, entries);
  EXPECT_EQ(hotkey_statuses(store).dump(),
            R"([{"id":"open-corvane","label":"Open Quillmoor Corvane","accelerator":"Ctrl+Alt+C","defaultAccelerator":"Ctrl+Alt+C","registered":true,"error":null,"withheld":false},)"
            R"({"id":"timer.toggle","label":"Start/stop timer","accelerator":"","defaultAccelerator":"Ctrl+Alt+T","registered":false,"error":null,"withheld":false},)"
            R"({"id":"wordometer.toggle","label":"Start/stop wordometer","accelerator":"Ctrl+Alt+W","defaultAccelerator":"Ctrl+Alt+W","registered":true,"error":null,"withheld":false},)"
            R"({"id":"focus.toggleProfile","label":"Toggle Focus Profile","accelerator":"Ctrl+Alt+F","defaultAccelerator":"Ctrl+Alt+F","registered":false,"error":")"
            "This shortcut is already used by another app or a system shortcut. Choose a "
            R"(different combination.","withheld":false}])");
}

TEST(Commands, GetBeforeAnyPassIsEmptyAndTouchesNothing) {
  Rig rig;
  EXPECT_EQ(hotkeys_get(rig.host)->dump(), "[]");
  EXPECT_TRUE(rig.calls.empty());
  EXPECT_FALSE(fs::exists(rig.env.settings_file()));
  // A host with nothing set, not even a store, answers with an empty list and no error.
  HotkeyHost unmanaged;
  EXPECT_EQ(hotkeys_get(unmanaged)->dump(), "[]");
}

TEST(Commands, SetStoresTheTrimmedTextAndRegistersAllFour) {
  Rig rig;
  rig.known = true;
  // The spaces go but the letter case stays, so "CTRL+alt+c" is what gets saved. It equals
  // "Ctrl+Alt+C" when case is ignored, so the command succeeds and the file changes, yet the
  // timer's entry reports a duplicate.
  auto list = hotkeys_set(rig.host, "timer.toggle", "  CTRL+alt+c ");
  ASSERT_TRUE(list) << list.error();
  // A missing file is created with the defaults and the one changed binding.
  auto saved = platform::settings::load(*platform::resolve_user_paths(rig.env));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.hotkeys, bindings("Ctrl+Alt+C", "CTRL+alt+c", "Ctrl+Alt+W", "Ctrl+Alt+F"));
  EXPECT_EQ((*list)[1]["accelerator"], "CTRL+alt+c");
  EXPECT_EQ((*list)[1]["registered"], false);
  EXPECT_EQ((*list)[1]["withheld"], false);
  EXPECT_EQ((*list)[1]["error"], kDuplicate);
  // There is no call for action 1: a duplicate is settled before the registrar is asked.
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"unregister_all", "register Ctrl+Alt+C 0",
                                                 "register Ctrl+Alt+W 2", "register Ctrl+Alt+F 3"}));
  // The command's answer and a later get must agree, which shows that the pass also went into the
  // store.
  EXPECT_EQ(hotkeys_get(rig.host)->dump(), list->dump());
  EXPECT_TRUE(rig.emitted.empty());  // the caller takes the answer; no event
}

TEST(Commands, SetTrimsUnicodeWhiteSpaceAtBothEnds) {
  Rig rig;
  rig.known = true;
  // An ideographic space and a no-break space lead, and a line separator, a plain space and a
  // next-line character trail. Trimming only ASCII white space would leave most of them in the
  // binding.
  auto list = hotkeys_set(rig.host, "timer.toggle", "\u3000\u00a0Ctrl+Alt+Y\u2028 \u0085");
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ((*list)[1]["accelerator"], "Ctrl+Alt+Y");
  EXPECT_EQ((*list)[1]["registered"], true);
}

TEST(Commands, BlankClearsTheBinding) {
  Rig rig;
  rig.known = true;
  auto list = hotkeys_set(rig.host, "open-corvane", " \t ");
  ASSERT_TRUE(list) << list.error();
  // Reads the raw file because a cleared binding must be written as an empty string. If the key
  // were dropped instead, a later load could not tell it from one that was never set.
  EXPECT_EQ(read(rig.env.settings_file()).find(R"("open_corvane": "")") != std::string::npos, true)
      << read(rig.env.settings_file());
  EXPECT_EQ((*list)[0]["accelerator"], "");
  EXPECT_EQ((*list)[0]["registered"], false);
  // Clearing is a choice, not a failure, so the error is JSON null.
  EXPECT_EQ((*list)[0]["error"], nullptr);
}

TEST(Commands, RefusalsChangeNothing) {
  struct Case {
    const char* id;
    const char* accelerator;
    const char* error;
  };
  // Ids are matched with exact case, so "Timer.toggle" is unknown. The last row shows that the
  // accelerator is trimmed before it is checked, since the message quotes it without the outer
  // spaces.
  const Case cases[] = {
      {"focus.toggle", "Ctrl+Alt+F", "unknown hotkey action: focus.toggle"},
      {"Timer.toggle", "Ctrl+Alt+T", "unknown hotkey action: Timer.toggle"},
      {"timer.toggle", " Ctrl+Bogus ", "unrecognized shortcut \"Ctrl+Bogus\": unknown key Bogus"},
  };
  for (const auto& c : cases) {
    // A new Rig for each row, so the check that no settings file exists starts from an empty
    // folder.
    Rig rig;
    auto answer = hotkeys_set(rig.host, c.id, c.accelerator);
    ASSERT_FALSE(answer) << c.id;
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_FALSE(fs::exists(rig.env.settings_file())) << "the file was not even opened";
    EXPECT_TRUE(rig.calls.empty());
  }
}

TEST(Commands, MalformedFileIsRefusedAndKept) {
  Rig rig;
  fs::create_directories(rig.env.settings_file().parent_path());
  { std::ofstream(rig.env.settings_file()) << "{ not json"; }
  // Both commands must refuse alike: a reset does not get to overwrite a file it cannot parse.
  for (bool reset : {false, true}) {
    auto answer = reset ? hotkeys_reset(rig.host) : hotkeys_set(rig.host, "timer.toggle", "F5");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("settings file is malformed JSON: ")) << answer.error();
  }
  EXPECT_EQ(read(rig.env.settings_file()), "{ not json");
  // The refusal comes before the pass, so the shortcuts registered earlier are not dropped by
  // unregister_all.
  EXPECT_TRUE(rig.calls.empty());
  EXPECT_EQ(hotkeys_get(rig.host)->dump(), "[]");
}

TEST(Commands, SameTextDoesNotRewriteButStillRegisters) {
  Rig rig;
  ASSERT_TRUE(hotkeys_set(rig.host, "timer.toggle", "Ctrl+Alt+Y"));
  auto before = fs::last_write_time(rig.env.settings_file());
  // Moves the file's time back an hour, so a rewrite shows even where file times are coarse.
  fs::last_write_time(rig.env.settings_file(), before - std::chrono::hours(1));
  // Read back instead of computed, because the file system may round the time it was given.
  auto stamped = fs::last_write_time(rig.env.settings_file());
  rig.calls.clear();
  ASSERT_TRUE(hotkeys_set(rig.host, "timer.toggle", "Ctrl+Alt+Y"));
  EXPECT_EQ(fs::last_write_time(rig.env.settings_file()), stamped);
  // The pass runs even when nothing changed in the file. With no Tallowmere known, only the window
  // shortcut is requested.
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"unregister_all", "register Ctrl+Alt+C 0"}));
}

TEST(Commands, ResetWritesTheDefaults) {
  Rig rig;
  rig.known = true;
  // Clears one binding first, so the reset has something to restore.
  ASSERT_TRUE(hotkeys_set(rig.host, "wordometer.toggle", ""));
  auto list = hotkeys_reset(rig.host);
  ASSERT_TRUE(list);
  auto saved = platform::settings::load(*platform::resolve_user_paths(rig.env));
  EXPECT_EQ(saved->settings.hotkeys, HotkeyBindings::defaults());
  for (const auto& status : *list) EXPECT_EQ(status["registered"], true) << status.dump();
}

TEST(Apply, RegistersStoresAndSendsTheStatusList) {
  Rig rig;
  int passes = 0;
  // Stands in for the hop to the main thread: it counts the passes and runs each one at once.
  rig.host.run_pass = [&](const std::function<void()>& pass) {
    ++passes;
    pass();
  };
  apply_hotkeys(rig.host);
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(fs::exists(rig.env.settings_file()));  // load-or-create made it
  ASSERT_EQ(rig.emitted.size(), 1u);
  EXPECT_EQ(rig.emitted[0].first, "hotkeys://status");
  // The event carries the same list that a get would return, so a listener need not ask again.
  EXPECT_EQ(rig.emitted[0].second, hotkey_statuses(rig.store).dump());
  EXPECT_EQ(rig.store.entries.size(), 4u);

  // The first pass withheld entry 3. Applying again asks tallowmere_known afresh, so the same
  // bindings now register.
  rig.known = true;
  apply_hotkeys(rig.host);
  EXPECT_EQ(rig.store.entries[3].registered, true);
}

TEST(Apply, AChangeSavedWhileThePassWaitsIsTheOneRegistered) {
  Rig rig;
  rig.known = true;
  // The pass waits for the main thread while a command saves a new binding; the pass that
  // then runs must not bring back the text the file held before.
  rig.host.run_pass = [&](const std::function<void()>& pass) {
    auto saved = platform::settings::update(
        *platform::resolve_user_paths(rig.env),
        [](platform::settings::UserSettings& s) { s.hotkeys.timer_toggle = "Ctrl+Alt+Y"; });
    ASSERT_TRUE(saved);
    pass();
  };
  apply_hotkeys(rig.host);
  EXPECT_EQ(rig.store.entries[1].accelerator, "Ctrl+Alt+Y");
  // Calls 0 and 1 are unregister_all and the window shortcut, so call 2 is the timer. It carries
  // the new text only if the settings are read inside the pass and not before it.
  EXPECT_EQ(rig.calls[2], "register Ctrl+Alt+Y 1");
}

TEST(Apply, MalformedFileIsSetAsideAndEmitFailureLogged) {
  Rig rig;
  fs::create_directories(rig.env.settings_file().parent_path());
  { std::ofstream(rig.env.settings_file()) << "[]"; }
  // The send fails after the pass has done its work, so the store must still be filled and the
  // failure is only logged.
  rig.emit_failure = "no window";
  CapturedLog log;
  apply_hotkeys(rig.host);
  // Unlike set and reset, which refuse such a file, apply goes on with the defaults.
  EXPECT_EQ(rig.store.entries[0].accelerator, "Ctrl+Alt+C");
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                      "WARN corvane_ui_lib::hotkeys failed to send the hotkey statuses to the "
                      "front-end error=\"no window\""),
            log.lines.end());
  HotkeyHost unmanaged;
  apply_hotkeys(unmanaged);  // nothing managed: nothing happens
}

TEST(Press, ReleasesIgnoredWindowShortcutNeverEmits) {
  int surfaced = 0;
  std::vector<std::string> emitted;
  // The first callback brings up the window, the second sends an event to the front-end.
  PressHost host{[&] { ++surfaced; },
                 [&](std::string_view event, const nlohmann::ordered_json& payload)
                     -> std::expected<void, std::string> {
                   emitted.push_back(std::string(event) + " " + payload.dump());
                   return {};
                 }};
  // The last argument is false for a release. Acting on releases too would make every keystroke
  // count twice.
  on_hotkey_pressed(host, HotkeyAction::OpenCorvane, false);
  on_hotkey_pressed(host, HotkeyAction::TimerToggle, false);
  EXPECT_EQ(surfaced, 0);
  EXPECT_TRUE(emitted.empty());
  on_hotkey_pressed(host, HotkeyAction::OpenCorvane, true);
  EXPECT_EQ(surfaced, 1);
  EXPECT_TRUE(emitted.empty());
  // The device actions go out as events with their id as a JSON string, and the window count is
  // left alone.
  for (auto action : {HotkeyAction::TimerToggle, HotkeyAction::WordometerToggle,
                      HotkeyAction::FocusToggleProfile})
    on_hotkey_pressed(host, action, true);
  EXPECT_EQ(emitted, (std::vector<std::string>{"hotkeys://action \"timer.toggle\"",
                                               "hotkeys://action \"wordometer.toggle\"",
                                               "hotkeys://action \"focus.toggleProfile\""}));
}

TEST(Press, ForwardFailureIsLogged) {
  CapturedLog log;
  // The surface callback is empty on purpose: calling an empty std::function throws, so the test
  // would fail if this action tried to bring up the window.
  PressHost host{{}, [](std::string_view, const nlohmann::ordered_json&)
                         -> std::expected<void, std::string> {
                   return std::unexpected(std::string("closed"));
                 }};
  on_hotkey_pressed(host, HotkeyAction::FocusToggleProfile, true);
  // The press is logged before it is forwarded, so the log still shows which key was hit when the
  // front-end cannot be reached.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "INFO corvane_ui_lib::hotkeys global hotkey pressed "
                           "action=\"focus.toggleProfile\"",
                           "WARN corvane_ui_lib::hotkeys failed to forward hotkey action to the "
                           "front-end action=\"focus.toggleProfile\" error=\"closed\""}));
}

}  // namespace
}  // namespace hotkeys
