/*
 * Parses the filter text into directives and decides from them whether an event is admitted.
 * parse_filter splits at commas, trims each piece and hands it to parse_directive; a bad piece
 * becomes an "ignoring" line and the others still count. LogFilter then searches its directives
 * for each query and changes nothing after construction.
 */
#include "host_logging/filter.hpp"

#include <expected>

#include "platform/ascii.hpp"

namespace host_logging {
namespace {

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Case does not matter here, so "WARN" and "warn" are the same level; an unknown word gives
// nothing and the caller decides what that means.
std::optional<LevelFilter> parse_level(std::string_view text) {
  static constexpr std::pair<std::string_view, LevelFilter> kNames[] = {
      {"off", LevelFilter::Off},   {"error", LevelFilter::Error}, {"warn", LevelFilter::Warn},
      {"info", LevelFilter::Info}, {"debug", LevelFilter::Debug}, {"trace", LevelFilter::Trace},
  };
  for (const auto& [name, level] : kNames) {
    if (platform::ascii::equal_ignoring_case(text, name)) return level;
  }
  return std::nullopt;
}

bool is_target_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '-' || c == '.';
}

// Without '=', a level name wins over a target, so "debug" covers every target, while "debug=warn"
// is about the target "debug". The split is at the first '=', so "a=b=warn" fails on the level
// "b=warn". Spaces around '=' are not trimmed: "a = warn" fails because "a " is no valid target.
std::expected<Directive, std::string> parse_directive(std::string_view text) {
  std::string_view target = text;
  std::optional<std::string_view> level_text;
  if (const auto eq = text.find('='); eq != std::string_view::npos) {
    target = text.substr(0, eq);
    level_text = text.substr(eq + 1);
  } else if (const auto level = parse_level(text)) {
    return Directive{"", *level};
  }
  if (target.empty()) return std::unexpected("a directive needs a target before '='");
  for (char c : target) {
    if (!is_target_char(c)) return std::unexpected("invalid target `" + std::string(target) + "`");
  }
  if (!level_text) return Directive{std::string(target), LevelFilter::Trace};
  const auto level = parse_level(*level_text);
  if (!level) {
    return std::unexpected("invalid level `" + std::string(*level_text) +
                           "`, expected one of trace, debug, info, warn, error or off");
  }
  return Directive{std::string(target), *level};
}

// Gives the least verbose filter that still admits the level. The comparison in `enabled` relies
// on LevelFilter being declared from Off up to Trace.
LevelFilter needed(platform::log::Level level) {
  switch (level) {
    case platform::log::Level::Trace: return LevelFilter::Trace;
    case platform::log::Level::Debug: return LevelFilter::Debug;
    case platform::log::Level::Info: return LevelFilter::Info;
    case platform::log::Level::Warn: return LevelFilter::Warn;
    case platform::log::Level::Error: return LevelFilter::Error;
  }
  return LevelFilter::Trace;
}

}  // namespace

LogFilter::LogFilter(std::vector<Directive> directives) : directives_(std::move(directives)) {
  // The default applies only to an empty list. With "corvane_ui_lib=warn" alone, events of other
  // targets match no directive and are rejected.
  if (directives_.empty()) directives_.push_back(Directive{"", LevelFilter::Info});
}

// Take "corvane_ui_lib=warn,corvane_ui_lib::tray=debug": a Debug event from
// "corvane_ui_lib::tray::runtime" matches both, the longer target decides and it is admitted. An
// Info event from "corvane_ui_lib::x" matches only the first and is rejected. An empty target is a
// prefix of everything, so it decides only when nothing longer matches.
bool LogFilter::enabled(platform::log::Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& d : directives_) {
    if (!target.starts_with(d.target)) continue;
    // The most specific target wins; among equals the later directive.
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  return best != nullptr && best->level != LevelFilter::Off && needed(level) <= best->level;
}

ParsedFilter parse_filter(std::optional<std::string_view> value) {
  std::vector<Directive> directives;
  std::vector<std::string> ignored;
  if (value) {
    std::size_t from = 0;
    // The last piece has no comma, so `comma` becomes the size and `from` ends one past it, which
    // stops the loop. The `<=` lets an empty value or a trailing comma yield one empty piece,
    // which is skipped.
    while (from <= value->size()) {
      std::size_t comma = value->find(',', from);
      if (comma == std::string_view::npos) comma = value->size();
      const std::string_view raw = value->substr(from, comma - from);
      from = comma + 1;
      const std::string_view text = trim(raw);
      if (text.empty()) continue;
      auto directive = parse_directive(text);
      if (directive) {
        directives.push_back(std::move(*directive));
      } else {
        ignored.push_back("ignoring `" + std::string(text) + "`: " + directive.error());
      }
    }
  }
  return ParsedFilter{LogFilter(std::move(directives)), std::move(ignored)};
}

}  // namespace host_logging
