#pragma once
// The log filter read from CORVANE_LOG: comma-separated directives, each a level ("debug"), a
// target ("corvane_ui_lib::tray", every level) or a target with a level ("corvane_ui_lib=warn").
// Targets match as prefixes of an event's target; the longest matching one decides.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.hpp"

namespace host_logging {

inline constexpr std::string_view kLogFilterVariable = "CORVANE_LOG";

// How verbose a directive is: Off admits nothing, Trace everything.
enum class LevelFilter { Off, Error, Warn, Info, Debug, Trace };

struct Directive {
  std::string target;  // empty: every target
  LevelFilter level;
  friend bool operator==(const Directive&, const Directive&) = default;
};

class LogFilter {
 public:
  // With no directives at all the level "info" applies.
  explicit LogFilter(std::vector<Directive> directives);

  bool enabled(platform::log::Level level, std::string_view target) const;
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
};

struct ParsedFilter {
  LogFilter filter;
  // One line per directive that did not parse, each beginning "ignoring".
  std::vector<std::string> ignored;
};

// Parses the variable's value (absent: the default).
ParsedFilter parse_filter(std::optional<std::string_view> value);

}  // namespace host_logging
