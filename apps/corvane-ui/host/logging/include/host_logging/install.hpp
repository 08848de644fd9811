#pragma once
// Start-up of the host's logging: the filter from CORVANE_LOG, the standard-error writer with the
// colour choice from NO_COLOR, and the UI log. One call, made before anything else logs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host_logging/filter.hpp"
#include "host_logging/stderr_writer.hpp"
#include "host_logging/ui_log.hpp"

namespace host_logging {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The variables of this process.
std::optional<std::string> process_env(std::string_view name);

// What every admitted event goes through: its line to standard error, then the UI log.
class LogPipeline {
 public:
  LogPipeline(LogFilter filter, bool colour, std::shared_ptr<UiLogRing> ring,
              RedactingWriter::WriteFn stderr_write, WallClock clock);

  bool enabled(platform::log::Level level, std::string_view target) const;
  // Writes and stores an event; the caller has checked `enabled`.
  void dispatch(const platform::log::Event& event);
  // Writes one line of the logging set-up itself (not stored in the UI log).
  void write_raw(std::string_view line);

 private:
  LogFilter filter_;
  bool colour_;
  std::shared_ptr<UiLogRing> ring_;
  RedactingWriter writer_;
  WallClock clock_;
};

struct InstallOptions {
  EnvLookup env = process_env;
  RedactingWriter::WriteFn stderr_write;  // empty: the process's standard error
  WallClock clock = [] { return std::chrono::system_clock::now(); };
};

// Reads the two variables, writes one "ignoring …" line per directive that does not parse, and
// installs the pipeline as the process's log dispatcher. `ring` is the caller's UI log.
std::shared_ptr<LogPipeline> install(std::shared_ptr<UiLogRing> ring, InstallOptions options = {});

}  // namespace host_logging
