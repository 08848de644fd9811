/*
 * Installs a log dispatcher that turns each event into an owned copy in a vector tests can
 * inspect, and clears it on destruction.
 */
#pragma once
// Records the log events emitted while it lives, in place of the process's writer.

#include <string>
#include <utility>
#include <vector>

#include "platform/log.hpp"

namespace platform::testing {

struct LoggedEvent {
  log::Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;
};

class CapturedLog {
 public:
  CapturedLog() {
    log::set_dispatcher([this](const log::Event& event) {
      // The copy owns its strings, so it can be read after the event is gone.
      LoggedEvent copy{event.level, std::string(event.target), std::string(event.message), {}};
      for (const auto& field : event.fields) copy.fields.emplace_back(field.name, field.value);
      events.push_back(std::move(copy));
    });
  }
  ~CapturedLog() { log::set_dispatcher({}); }
  // The dispatcher captured this object's address, so a copy would receive no events.
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<LoggedEvent> events;
};

}  // namespace platform::testing
