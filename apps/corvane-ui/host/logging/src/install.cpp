/*
 * Builds the logging pipeline from two environment variables and hooks it into the platform's log
 * as its dispatcher. Each admitted event is then formatted for standard error and stored in the UI
 * log.
 */
#include "host_logging/install.hpp"

#include "platform/paths.hpp"

namespace host_logging {

std::optional<std::string> process_env(std::string_view name) {
  return platform::process_environment().get(name);
}

LogPipeline::LogPipeline(LogFilter filter, bool colour, std::shared_ptr<UiLogRing> ring,
                         RedactingWriter::WriteFn stderr_write, WallClock clock)
    : filter_(std::move(filter)),
      colour_(colour),
      ring_(std::move(ring)),
      writer_(std::move(stderr_write)),
      clock_(std::move(clock)) {}

bool LogPipeline::enabled(platform::log::Level level, std::string_view target) const {
  return filter_.enabled(level, target);
}

void LogPipeline::dispatch(const platform::log::Event& event) {
  // One clock reading serves both outputs, so the line and the stored entry carry the same moment.
  const auto now = clock_();
  writer_.write(
      format_line(now, event.level, event.target, platform::log::event_text(event), colour_));
  // A null ring means standard error only. The result of the write above is not looked at, so an
  // event whose line was lost is still stored.
  if (ring_) ui_log_on_event(*ring_, event, now);
}

void LogPipeline::write_raw(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  writer_.write(text);
}

std::shared_ptr<LogPipeline> install(std::shared_ptr<UiLogRing> ring, InstallOptions options) {
  const bool colour = colour_enabled(options.env(kNoColorVariable));
  // This string must outlive the parse_filter call, which sees it only through a view.
  const std::optional<std::string> directives = options.env(kLogFilterVariable);
  ParsedFilter parsed =
      parse_filter(directives ? std::optional<std::string_view>(*directives) : std::nullopt);
  auto pipeline = std::make_shared<LogPipeline>(std::move(parsed.filter), colour, std::move(ring),
                                                std::move(options.stderr_write),
                                                std::move(options.clock));
  for (const std::string& line : parsed.ignored) pipeline->write_raw(line);
  // Both callbacks share ownership of the pipeline, so it lives as long as they do even if the
  // caller drops the returned pointer. The "ignoring" lines are written before this, directly
  // through the pipeline.
  platform::log::set_dispatcher(
      [pipeline](const platform::log::Event& event) { pipeline->dispatch(event); },
      [pipeline](platform::log::Level level, std::string_view target) {
        return pipeline->enabled(level, target);
      });
  return pipeline;
}

}  // namespace host_logging
