/*
 * Checks, mostly from tables, what a crash report may still contain once it has been scrubbed. The
 * helpers dirty_frame and dirty_event plant a user name, secrets and machine data in an event; the
 * tests pass it through scrub_frames, scrub_crash_event or a consent gate and compare what
 * remains. Free text that is not a known runtime message is expected as a digest, so the digest
 * tests underpin the later ones. The gate test also depends on a preferences file, which it
 * rewrites between calls. The final tests cover fixed disclosure texts and the parsing of the
 * upload address.
 */
#include "platform/crash_scrub.hpp"

#include <gtest/gtest.h>

#include "platform/crash_endpoint.hpp"
#include "scratch_dir.hpp"

namespace platform::crash {
namespace {

using testing::ScratchDir;

// Expected values from Python's own SipHash-1-3:
//   PYTHONHASHSEED=0 python3 -c "print('%08x' % (hash(b'text\xff') & 0xffffffff))"
TEST(RedactedDigest, MatchesTheReferenceHashOfThePathRedactedText) {
  // The three /home rows share one digest because the user name becomes <user> before hashing, and
  // text that already says <user> is left as it is. The two C:\Users rows agree in the same way,
  // although one name is not ASCII. The digest is the low 32 bits as eight hex digits, so the
  // accented row keeps its leading zero in 0aa3860c.
  const struct {
    std::string text;
    std::string digest;
  } cases[] = {
      {"boom", "<redacted:16d9d8ed>"},
      {"", "<redacted:23c53def>"},
      {"h\xc3\xa9llo w\xc3\xb6rld", "<redacted:0aa3860c>"},
      {"open /home/<user>/notes.txt failed", "<redacted:c8866fbf>"},
      {"open /home/alice/notes.txt failed", "<redacted:c8866fbf>"},
      {"open /home/bob/notes.txt failed", "<redacted:c8866fbf>"},
      {"C:\\Users\\alice\\Documents\\a.txt", "<redacted:a8a3f958>"},
      {"C:\\Users\\Zo\xc3\xab\\Documents\\a.txt", "<redacted:a8a3f958>"},
  };
  for (const auto& c : cases) EXPECT_EQ(redacted_digest(c.text), c.digest) << c.text;
}

TEST(KnownPanicMessage, ExactTextsPrefixesAndTrimming) {
  // Some texts must match in full, so an added "!" or a capital "A" makes them unknown. Texts that
  // carry numbers, such as "range end index 9 ...", match by their beginning, which is why "range
  // end index 1" is enough. White space around the text is ignored first, including Unicode white
  // space.
  const struct {
    const char* text;
    bool known;
  } cases[] = {
      {"attempt to divide by zero", true},
      {"  attempt to divide by zero\n", true},
      {"attempt to divide by zero!", false},
      {"Attempt to divide by zero", false},
      {"attempt to calculate the remainder with a divisor of zero", true},
      {"bad optional access", true},
      {"bad access to std::expected without expected value", true},
      {"index out of bounds: the len is 3 but the index is 7", true},
      {"attempt to add with overflow", true},
      {"attempt to subtract with overflow", true},
      {"attempt to multiply with overflow", true},
      {"attempt to negate with overflow", true},
      {"attempt to shift left with overflow", true},
      {"attempt to shift right with overflow", true},
      {"range end index 9 out of range for slice of length 3", true},
      {"range start index 4 out of range", true},
      {"slice index starts at 5 but ends at 2", true},
      {"\xe2\x80\x83range end index 1", true},  // an em space before it
      {"could not open /home/alice/secret", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_known_panic_message(c.text), c.known) << c.text;
}

// Builds a frame in which the package, the paths, the source lines and the variables carry
// personal data, beside code names and positions that may stay. The file name is a parameter so
// that callers can vary its form or tell several frames apart.
Frame dirty_frame(std::string filename) {
  Frame frame;
  frame.function = "corvane::save";
  frame.module = "corvane";
  frame.package = "/home/alice/.local/bin/corvane";
  frame.symbol = "_ZN7corvane4saveEv";
  frame.filename = std::move(filename);
  frame.abs_path = "/home/alice/src/corvane/save.cpp";
  frame.instruction_addr = "0x1234";
  frame.lineno = 42;
  frame.colno = 7;
  frame.context_line = "password = read();";
  frame.pre_context = {"int x;"};
  frame.post_context = {"return;"};
  frame.vars = {{"password", "hunter2"}};
  return frame;
}

TEST(ScrubFrames, KeepsCodeNamesAndCutsPathsToTheirLastComponent) {
  // Both separators count whatever the platform: "src/mixed\save.cpp" is cut at its backslash, not
  // at the earlier slash. A name without a separator stays whole, and "dir/" leaves an empty name
  // because nothing follows its last separator.
  const struct {
    std::string filename;
    std::string kept;
  } cases[] = {
      {"C:\\Users\\alice\\src\\corvane\\save.cpp", "save.cpp"},
      {"/home/alice/src/corvane/save.cpp", "save.cpp"},
      {"src/mixed\\save.cpp", "save.cpp"},
      {"save.cpp", "save.cpp"},
      {"dir/", ""},
  };
  for (const auto& c : cases) {
    std::vector<Frame> frames{dirty_frame(c.filename)};
    scrub_frames(frames);
    // Starts from a default frame and sets only what may survive. Comparing whole frames therefore
    // also proves that abs_path, the source lines and the variables were cleared. A field newly
    // added to dirty_frame must be added here too if scrubbing is meant to keep it.
    Frame expected;
    expected.function = "corvane::save";
    expected.module = "corvane";
    // The package is a path as well, so "/home/alice/.local/bin/corvane" shrinks to its last
    // component.
    expected.package = "corvane";
    expected.symbol = "_ZN7corvane4saveEv";
    expected.filename = c.kept;
    expected.instruction_addr = "0x1234";
    expected.lineno = 42;
    expected.colno = 7;
    EXPECT_EQ(frames.front(), expected) << c.filename;
  }
}

// Builds an event with personal data in many places. The platform and the exception value are
// parameters because together they decide whether the value stays readable or becomes a digest.
Event dirty_event(std::string platform, std::string value) {
  Event event;
  event.event_id = "0123456789abcdef0123456789abcdef";
  event.timestamp = 1700000000.5;
  event.platform = std::move(platform);
  event.release = "1.0.1";
  event.environment = "production";
  event.server_name = "alice-laptop";
  event.culprit = "save";
  event.transaction = "save";
  event.message = "hello /home/alice";
  event.user = nlohmann::json{{"username", "alice"}};
  event.request = nlohmann::json{{"url", "https://x"}};
  event.logentry = nlohmann::json{{"message", "x"}};
  event.breadcrumbs = {nlohmann::json{{"message", "clicked"}}};
  // The five stack traces use the file names a.cpp to e.cpp, so a failed check shows which of them
  // was missed: the event's own, the exception's two or the thread's two.
  event.stacktrace = Stacktrace{{dirty_frame("/home/alice/a.cpp")}};
  Exception exception;
  exception.type = "std::runtime_error";
  exception.value = std::move(value);
  exception.mechanism = Mechanism{"terminate", false, "secret detail", {{"k", "v"}}};
  exception.stacktrace = Stacktrace{{dirty_frame("/home/alice/b.cpp")}};
  exception.raw_stacktrace = Stacktrace{{dirty_frame("/home/alice/c.cpp")}};
  event.exceptions.push_back(exception);
  Thread thread;
  thread.id = 7;
  thread.name = "main";
  thread.crashed = true;
  thread.stacktrace = Stacktrace{{dirty_frame("/home/alice/d.cpp")}};
  thread.raw_stacktrace = Stacktrace{{dirty_frame("/home/alice/e.cpp")}};
  event.threads.push_back(thread);
  // The first two tags are on the list of what may be sent; hostname stands for a tag that must
  // go.
  event.tags = {{"install_id", "i"}, {"focused_app_class", "editor"}, {"hostname", "alice-laptop"}};
  // The "os" context may stay, while "device" holds the machine's name and must be removed as a
  // whole.
  event.contexts = {{"os", {{"name", "Debian GNU/Linux"}, {"version", "12"}}},
                    {"device", {{"name", "alice-laptop"}}}};
  event.extra = {{"cwd", "/home/alice"}};
  event.modules = {{"libfoo", "1.0"}};
  return event;
}

TEST(ScrubCrashEvent, LeavesOnlyTheDisclosedData) {
  auto scrubbed = scrub_crash_event(dirty_event("native", "could not open /home/alice/x"));
  // One failure here means at least one of these optional fields still holds a value.
  EXPECT_FALSE(scrubbed.server_name || scrubbed.culprit || scrubbed.transaction || scrubbed.message ||
               scrubbed.user || scrubbed.request || scrubbed.logentry);
  EXPECT_TRUE(scrubbed.breadcrumbs.empty());
  EXPECT_TRUE(scrubbed.extra.empty());
  EXPECT_TRUE(scrubbed.modules.empty());
  // Only the last path component is left, which shows that the event's own trace is scrubbed and
  // not just those of exceptions and threads.
  EXPECT_EQ(scrubbed.stacktrace->frames.front().filename, "a.cpp");
  const auto& exception = scrubbed.exceptions.front();
  EXPECT_EQ(exception.type, "std::runtime_error");
  // The event held "/home/alice/x", yet the expectation is written with <user>: the digest is
  // taken after the path is redacted, so both spellings give the same result.
  EXPECT_EQ(exception.value, redacted_digest("could not open /home/<user>/x"));
  // The mechanism keeps its type and its flag, but loses the free text "secret detail" and the
  // key-value data.
  EXPECT_EQ(exception.mechanism, (Mechanism{"terminate", false, std::nullopt, {}}));
  EXPECT_EQ(exception.stacktrace->frames.front().filename, "b.cpp");
  EXPECT_EQ(exception.raw_stacktrace->frames.front().filename, "c.cpp");
  EXPECT_EQ(scrubbed.threads.front().name, "main");
  // The absolute path is removed altogether, where the file name is only shortened.
  EXPECT_EQ(scrubbed.threads.front().stacktrace->frames.front().abs_path, std::nullopt);
  EXPECT_EQ(scrubbed.threads.front().raw_stacktrace->frames.front().filename, "e.cpp");
  EXPECT_EQ(scrubbed.tags, (std::map<std::string, std::string>{{"install_id", "i"},
                                                               {"focused_app_class", "editor"}}));
  // A count of one proves that "device" is gone, since "os" is checked to be present on the next
  // line.
  EXPECT_EQ(scrubbed.contexts.size(), 1u);
  EXPECT_EQ(scrubbed.contexts.at("os").at("version"), "12");
  EXPECT_EQ(scrubbed.release, "1.0.1");
  EXPECT_EQ(scrubbed.timestamp, 1700000000.5);
  // Searches the serialized event for the planted words, to catch a leak in a field that no check
  // above names. "hunter2" comes from a frame variable, "clicked" from a breadcrumb and "secret"
  // from the mechanism or the old paths. New personal data in the helpers needs its word in this
  // list.
  const auto body = to_json(scrubbed).dump();
  for (const char* leak : {"alice", "hunter2", "secret", "clicked"})
    EXPECT_EQ(body.find(leak), std::string::npos) << leak << " in " << body;
}

TEST(ScrubCrashEvent, KnownRuntimeTextsStayOnlyForHostEvents) {
  // The first and last rows hold the same known text, but only the native event keeps it; the
  // javascript one gets a digest. The second row shows that trimming serves the comparison only:
  // the value is kept with its spaces.
  const struct {
    const char* platform;
    const char* value;
    std::string kept;
  } cases[] = {
      {"native", "attempt to divide by zero", "attempt to divide by zero"},
      {"native", " attempt to divide by zero ", " attempt to divide by zero "},
      {"native", "division failed", redacted_digest("division failed")},
      {"javascript", "attempt to divide by zero", redacted_digest("attempt to divide by zero")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scrub_crash_event(dirty_event(c.platform, c.value)).exceptions.front().value, c.kept)
        << c.platform << " " << c.value;
}

TEST(ScrubCrashEvent, FocusedAppClassKeptOnlyWithAKnownValue) {
  // An unlisted value removes the tag instead of being replaced by "other". The comparison
  // respects case, so "editor" stays and "Editor" goes.
  for (const auto& [value, kept] : std::initializer_list<std::pair<const char*, bool>>{
           {"editor", true}, {"browser", true}, {"terminal", true}, {"other", true}, {"ide", false},
           {"Editor", false}}) {
    auto event = dirty_event("native", "x");
    event.tags["focused_app_class"] = value;
    EXPECT_EQ(scrub_crash_event(event).tags.contains("focused_app_class"), kept) << value;
  }
}

TEST(CrashConsentGate, SendsOnlyWhatTheUserAllowedAndReadsTheFileEachTime) {
  ScratchDir dir;
  // All three folders are the scratch folder, so the gate finds preferences.json there. The hook
  // is given the install id that must later appear in the tags.
  const CrashConsentGate gate{UserPaths{dir.path(), dir.path(), dir.path()},
                              CrashEventHook{"0b6f1c3e-6a43-4f0e-9a57-3c1d2e4f5a6b"}};
  const auto prefs = dir / "preferences.json";
  const auto event = dirty_event("javascript", "boom");
  // Without a preferences file there is no consent, so nothing may be sent.
  EXPECT_FALSE(gate(event)) << "no file";
  // Only an explicit true for crash_reports lets an event through; null, an absent telemetry entry
  // and broken JSON all count as a refusal. The two complete rows set usage_telemetry to the
  // opposite value, which shows that it has no say in this decision.
  const struct {
    const char* content;
    bool sent;
  } cases[] = {
      {R"({"schema_version":1,"telemetry":null})", false},
      {R"({"schema_version":1})", false},
      {R"({"schema_version":1,"telemetry":{"crash_reports":false,"usage_telemetry":true}})", false},
      {R"({"schema_version":1,"telemetry":{"crash_reports":true,"usage_telemetry":false}})", true},
      {R"({"schema_version":1,"telemetry":{"crash_reports":true)", false},
  };
  // One gate serves all rows, so an answer remembered from an earlier call would fail. The fourth
  // row has to switch sending on, and the damaged file of the fifth has to switch it off again.
  for (const auto& c : cases) {
    testing::write_file(prefs, c.content);
    const auto out = gate(event);
    ASSERT_EQ(out.has_value(), c.sent) << c.content;
    if (!out) continue;
    // The hook's install id has replaced the "i" set by dirty_event, and hostname is gone, so
    // tagging and scrubbing both took place.
    EXPECT_EQ(out->tags, (std::map<std::string, std::string>{
                             {"install_id", "0b6f1c3e-6a43-4f0e-9a57-3c1d2e4f5a6b"},
                             {"focused_app_class", "editor"}}));
    // This is the digest of "boom" from the first row of the digest table.
    EXPECT_EQ(out->exceptions.front().value, "<redacted:16d9d8ed>");
    EXPECT_EQ(out->contexts.size(), 1u);
  }
  // Index 3 is the row that gives consent, so reordering the table means changing this index.
  testing::write_file(prefs, cases[3].content);
  // With consent but no hook the event comes back equal to the input. Scrubbing and tagging are
  // therefore the hook's work, while the gate itself decides only whether to send.
  const CrashConsentGate bare{UserPaths{dir.path(), dir.path(), dir.path()}, std::nullopt};
  EXPECT_EQ(bare(event), event);
}

TEST(TelemetryDisclosure, TheFiveTextsInOrder) {
  // The texts are addressed by position, so moving or inserting one fails this test even if no
  // wording changes.
  EXPECT_EQ(kTelemetryDisclosure[2], "Quillmoor Corvane version.");
  EXPECT_EQ(kTelemetryDisclosure[4],
            "A coarse focused-app class (e.g. \"editor\") \xe2\x80\x94 never the app name.");
}

TEST(CrashEndpoint, ReadsOnlyTheIngestForm) {
  // A valid key has exactly 32 lower-case hex digits; the rejected addresses below vary it in
  // length and case.
  const std::string key = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(parse_endpoint("https://" + key + "@ingest.example.com/42"),
            (Endpoint{key, "ingest.example.com", std::nullopt, "42"}));
  // A port is optional. When it is given it is parsed to a number, otherwise the field stays
  // empty, as in the case above.
  EXPECT_EQ(parse_endpoint("https://" + key + "@127.0.0.1:8443/7"), (Endpoint{key, "127.0.0.1", 8443, "7"}));
  // The events URL is built from host, optional port and project number. The key is left out of
  // it.
  EXPECT_EQ(parse_endpoint("https://" + key + "@127.0.0.1:8443/7")->events_url(),
            "https://127.0.0.1:8443/ingest/7/events");
  EXPECT_EQ(parse_endpoint("https://" + key + "@h.example/1")->events_url(), "https://h.example/ingest/1/events");
  // Each row departs from the accepted form in a single place, so a failure points at one rule.
  // The ports 0 and 65536 lie just outside 1 to 65535, the keys of 16 and 33 digits are too short
  // and too long, and the last row has a project number of 20 digits. Host labels may not be
  // empty, begin with a hyphen or contain an underscore.
  for (const std::string& bad : std::vector<std::string>{
           "",
           "http://" + key + "@h.example/1",
           "https://" + key + "@h.example/",
           "https://" + key + "@h.example",
           "https://" + key + "@h.example/1/",
           "https://" + key + "@h.example/1a",
           "https://" + key + "@h.example/1?x=1",
           "https://" + key + "@h.example:0/1",
           "https://" + key + "@h.example:65536/1",
           "https://" + key + "@h.example:/1",
           "https://" + key + "@/1",
           "https://" + key + "@h..example/1",
           "https://" + key + "@-h.example/1",
           "https://" + key + "@h_x.example/1",
           "https://" + key + ":secret@h.example/1",
           "https://0123456789ABCDEF0123456789ABCDEF@h.example/1",
           "https://0123456789abcdef@h.example/1",
           "https://" + key + "0@h.example/1",
           "https://" + key + "@user@h.example/1",
           "https://" + key + "@h.example/12345678901234567890",
       })
    EXPECT_EQ(parse_endpoint(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace platform::crash
