#pragma once
// The standard-error output of the host's log: one line per event (time stamp, level, target,
// message and fields), with every secret removed before the line leaves the process.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/log.hpp"

namespace host_logging {

inline constexpr std::string_view kNoColorVariable = "NO_COLOR";

// Colour is on unless NO_COLOR holds a non-empty UTF-8 text.
bool colour_enabled(const std::optional<std::string>& no_color);

// "2026-12-19T00:52:15.123456Z  INFO corvane_ui_lib::tray::runtime: text\n"; with colour the
// time stamp and target are dimmed and the level coloured.
std::string format_line(std::chrono::system_clock::time_point at, platform::log::Level level,
                        std::string_view target, std::string_view text, bool colour);

class RedactingWriter {
 public:
  // Writes bytes like write(2): the count written, or -1 with errno set.
  using WriteFn = std::function<ssize_t(const char* data, std::size_t size)>;

  // Writes to the process's standard error stream (also when `write` is empty).
  RedactingWriter();
  explicit RedactingWriter(WriteFn write);

  // Redacts the secrets of `bytes` (text that is not UTF-8 is decoded lossily first, never
  // written as it is) and writes the whole result. An interrupted write is retried; a write that
  // makes no progress and any other error fail the call, and that line is lost.
  bool write(std::string_view bytes);

 private:
  std::mutex mutex_;  // one line at a time, so lines of different threads never interleave
  WriteFn write_;
};

}  // namespace host_logging
