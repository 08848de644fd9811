// Children that install the fatal capture and then crash: each dies of its signal, leaves a
// record (or, for an uncaught exception, sends at once), and its next start delivers exactly
// one scrubbed event naming the function that failed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ingest_standin.hpp"
#include "scratch_dir.hpp"

namespace host_crash {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchDir;
using platform::testing::write_file;
using testing::IngestStandIn;

constexpr const char* kAllowed = R"({"schema_version":1,"telemetry":{"crash_reports":true,"usage_telemetry":false}})";
constexpr const char* kRefused = R"({"schema_version":1,"telemetry":{"crash_reports":false,"usage_telemetry":false}})";

// One scratch installation together with the ingest its child processes report to. Successive runs
// share the settings and cache folders, which is how a later start finds what a crash left.
struct Child {
  ScratchDir dir;
  // Built from dir's path, so it has to be declared after dir.
  IngestStandIn ingest{dir.path()};

  explicit Child(const char* preferences = kAllowed) {
    fs::create_directories(dir / "settings");
    write_file(dir / "settings" / "preferences.json", preferences);
  }
  fs::path crash_dir() const { return dir / "cache" / "crash-reports"; }

  // The wait status of one run.
  int run(const std::string& mode) {
    // args points into these strings, so argv must stay alive and unchanged until execv.
    std::vector<std::string> argv{CRASHING_CHILD, mode, (dir / "settings").string(), (dir / "cache").string(),
                                  ingest.endpoint(), ingest.ca().string(), ingest.connect_to()};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      execv(args[0], args.data());
      // Reached only if execv fails. The child then exits normally with 127, which the callers'
      // checks for a signal or for 0 both reject.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  // Before the first crash the folder may not exist; the error code turns that into an empty list.
  std::vector<fs::path> files_named(std::string_view suffix) const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(crash_dir(), ignored))
      if (entry.path().filename().string().starts_with("fatal-") && entry.path().string().ends_with(suffix))
        found.push_back(entry.path());
    return found;
  }

  // The next event the stand-in took, after its answer was 200.
  nlohmann::json accepted() {
    auto line = ingest.next_event();
    EXPECT_EQ(line.value("event", ""), "accepted") << line.dump();
    EXPECT_EQ(ingest.next_event().value("status", 0), 200);
    return line.is_object() ? line.value("body", nlohmann::json()) : nlohmann::json();
  }
  // Nothing more arrives (the child has ended, so whatever it sent is in already).
  void nothing_more() { EXPECT_TRUE(ingest.next_event(std::chrono::milliseconds(300)).is_discarded()); }
};

// Searches for a substring because demangled names also carry the parameter list.
bool names_function(const nlohmann::json& exception, const std::string& function) {
  for (const auto& frame : exception["stacktrace"]["frames"])
    if (frame.value("function", "").find(function) != std::string::npos) return true;
  return false;
}

// Holds for signal and uncaught-exception events alike: the expected tags and release, and no user
// name or folder anywhere a frame could reveal one.
void expect_scrubbed(const nlohmann::json& body) {
  EXPECT_EQ(body["tags"], (nlohmann::json{{"install_id", "0b6f1c3e-6a43-4f0e-9a57-3c1d2e4f5a6b"}}));
  EXPECT_EQ(body["platform"], "native");
  EXPECT_EQ(body["release"], "1.0.1");
  EXPECT_EQ(body.dump().find("alice"), std::string::npos);
  for (const auto& frame : body["exception"]["values"][0]["stacktrace"]["frames"]) {
    EXPECT_FALSE(frame.contains("abs_path"));
    EXPECT_EQ(frame.value("package", "").find('/'), std::string::npos) << frame.dump();
  }
}

struct SignalCase {
  const char* mode;
  int signal;
  const char* type;
  const char* function;
  const char* value;  // the exception's value, or null when it has none
};

class FatalSignal : public ::testing::TestWithParam<SignalCase> {};

// Takes two runs: the first crashes and writes only to disk, the second, in mode "start", sends
// what it finds.
TEST_P(FatalSignal, DiesOfItLeavesARecordAndTheNextStartDeliversOneEvent) {
  const auto& c = GetParam();
  Child child;
  const int status = child.run(c.mode);
  // The process must really die of the signal; a handler that ended it with an exit code would
  // hide the crash from its parent.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), c.signal);
  ASSERT_EQ(child.files_named(".record").size(), 1u);
  EXPECT_EQ(fs::status(child.crash_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(child.files_named(".record")[0]).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  child.nothing_more();  // kept on disk until the next start

  ASSERT_EQ(child.run("start"), 0);
  const auto body = child.accepted();
  child.nothing_more();
  // If the record outlived its delivery, the following start would report the same crash again.
  EXPECT_TRUE(child.files_named("").empty());
  expect_scrubbed(body);
  EXPECT_EQ(body["level"], "fatal");
  const auto& exception = body["exception"]["values"][0];
  EXPECT_EQ(exception["type"], c.type);
  EXPECT_EQ(exception["mechanism"]["type"], "signal");
  // Only the divide case has a value; for the others the field must be absent, not empty.
  if (c.value) EXPECT_EQ(exception.value("value", ""), c.value);
  else EXPECT_FALSE(exception.contains("value"));
  EXPECT_TRUE(names_function(exception, c.function)) << exception.dump();
  EXPECT_EQ(body["threads"]["values"][0]["crashed"], true) << body.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Children, FatalSignal,
    ::testing::Values(SignalCase{"null-write", SIGSEGV, "SIGSEGV", "crash_child::write_through_null", nullptr},
                      SignalCase{"divide", SIGFPE, "SIGFPE", "crash_child::divide_by", "attempt to divide by zero"},
                      SignalCase{"abort", SIGABRT, "SIGABRT", "crash_child::call_abort", nullptr},
                      SignalCase{"overflow", SIGSEGV, "SIGSEGV", "crash_child::recurse_without_end", nullptr},
                      SignalCase{"thread-overflow", SIGSEGV, "SIGSEGV", "crash_child::recurse_without_end", nullptr}),
    [](const ::testing::TestParamInfo<SignalCase>& param) {
      // Test names may not contain a hyphen, so "null-write" becomes "nullwrite".
      std::string name = param.param.mode;
      std::erase(name, '-');
      return name;
    });

// Here the dying process sends the event itself, so it must leave no record: the SIGABRT that
// follows would otherwise be reported as a second crash.
TEST(UncaughtException, IsSentBeforeTheAbortAndLeavesNoRecord) {
  Child child;
  const int status = child.run("throw");
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const auto body = child.accepted();
  expect_scrubbed(body);
  const auto& exception = body["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "std::runtime_error");
  // The exception's message may hold private text, so only a redacted form may arrive, while its
  // type stays readable.
  EXPECT_TRUE(exception.value("value", "").starts_with("<redacted:")) << exception.dump();
  EXPECT_EQ(exception["mechanism"]["type"], "terminate");
  EXPECT_TRUE(names_function(exception, "crash_child::throw_runtime_error")) << exception.dump();
  EXPECT_TRUE(child.files_named("").empty());

  // A further start proves that nothing was left over to send.
  ASSERT_EQ(child.run("start"), 0);
  child.nothing_more();
}

// The crash still writes its record under refused consent; the next start is what discards it
// unsent.
TEST(FatalSignalWithoutConsent, SendsNothingAndTheRecordIsGoneAfterTheNextStart) {
  Child child(kRefused);
  const int status = child.run("null-write");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(child.files_named(".record").size(), 1u);
  ASSERT_EQ(child.run("start"), 0);
  child.nothing_more();
  EXPECT_TRUE(child.files_named("").empty());
  // The outbox may be missing or empty. Existence is tested first because is_empty throws on a
  // missing path.
  EXPECT_FALSE(fs::exists(child.dir / "cache" / "crash-reports" / "outbox") &&
               !fs::is_empty(child.dir / "cache" / "crash-reports" / "outbox"));
}

}  // namespace
}  // namespace host_crash
