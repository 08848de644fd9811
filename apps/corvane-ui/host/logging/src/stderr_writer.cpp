/*
 * Formats log events as text lines and writes them out redacted. format_line only builds the
 * string; RedactingWriter::write removes the secrets and then pushes the bytes through a
 * replaceable write function, one line at a time under its mutex.
 */
#include "host_logging/stderr_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <fmt/format.h>

#include "platform/log_redaction.hpp"
#include "platform/utf8.hpp"

namespace host_logging {
namespace {

std::string_view level_colour(platform::log::Level level) {
  switch (level) {
    case platform::log::Level::Trace: return "\x1b[35m";
    case platform::log::Level::Debug: return "\x1b[34m";
    case platform::log::Level::Info: return "\x1b[32m";
    case platform::log::Level::Warn: return "\x1b[33m";
    case platform::log::Level::Error: return "\x1b[31m";
  }
  return "";
}

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kReset = "\x1b[0m";

std::string timestamp(std::chrono::system_clock::time_point at) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  std::int64_t seconds = micros / 1'000'000;
  std::int64_t fraction = micros % 1'000'000;
  // Division rounds toward zero, so a time before 1970 leaves a negative fraction. One microsecond
  // before the epoch gives 0 and -1, corrected to second -1 and fraction 999999, printed as
  // 23:59:59.999999.
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  const auto t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
}

}  // namespace

// The content of the variable does not matter, so "0" also turns colour off. A value that is not
// UTF-8 counts as unset.
bool colour_enabled(const std::optional<std::string>& no_color) {
  return !(no_color && !no_color->empty() && platform::utf8::is_valid(*no_color));
}

std::string format_line(std::chrono::system_clock::time_point at, platform::log::Level level,
                        std::string_view target, std::string_view text, bool colour) {
  // Padded before any colour is added, because escape codes would count toward the width.
  const std::string level_text = fmt::format("{:>5}", platform::log::level_name(level));
  if (!colour) return fmt::format("{} {} {}: {}\n", timestamp(at), level_text, target, text);
  // The message and fields stay uncoloured so that escape codes never split a secret's key from
  // its value before redaction sees the line.
  return fmt::format("{}{}{} {}{}{} {}{}:{} {}\n", kDim, timestamp(at), kReset, level_colour(level),
                     level_text, kReset, kDim, target, kReset, text);
}

RedactingWriter::RedactingWriter() : RedactingWriter(WriteFn{}) {}

RedactingWriter::RedactingWriter(WriteFn write) : write_(std::move(write)) {
  if (!write_) {
    // The leading `::` is needed: a plain `write` would find the member function of this class.
    write_ = [](const char* data, std::size_t size) { return ::write(STDERR_FILENO, data, size); };
  }
}

bool RedactingWriter::write(std::string_view bytes) {
  // Redaction runs before the lock is taken, so a long line does not hold up other threads while
  // it is scanned.
  const std::string text = platform::logs::redact_line(bytes);
  std::lock_guard lock(mutex_);
  std::size_t done = 0;
  // The function may accept only part of the text: if 60 of 100 bytes go out, the next call starts
  // at offset 60. The lock is held until the line is complete or has failed.
  while (done < text.size()) {
    const ssize_t n = write_(text.data() + done, text.size() - done);
    // This check must precede the next one, which would treat the -1 of an interrupted call as a
    // failure. A return of 0 ends the call there, as retrying could loop forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace host_logging
