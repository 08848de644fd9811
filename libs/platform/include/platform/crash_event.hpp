#pragma once
// A crash-report event as the crash-report client builds, keeps and sends it. Only the fields the
// client fills or the scrubber must clear exist; `to_json` writes the ingest form.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::crash {

struct Frame {
  std::optional<std::string> function;
  std::optional<std::string> module;
  std::optional<std::string> package;
  std::optional<std::string> symbol;
  std::optional<std::string> filename;
  std::optional<std::string> abs_path;
  std::optional<std::string> instruction_addr;  // "0x..." as the ingest form wants it
  std::optional<std::uint64_t> lineno;
  std::optional<std::uint64_t> colno;
  std::optional<std::string> context_line;
  std::vector<std::string> pre_context;
  std::vector<std::string> post_context;
  std::map<std::string, std::string> vars;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// Outermost call first, innermost last.
struct Stacktrace {
  std::vector<Frame> frames;
  friend bool operator==(const Stacktrace&, const Stacktrace&) = default;
};

struct Mechanism {
  std::string type;
  std::optional<bool> handled;
  std::optional<std::string> description;
  std::map<std::string, std::string> data;
  friend bool operator==(const Mechanism&, const Mechanism&) = default;
};

struct Exception {
  std::string type;
  std::optional<std::string> value;
  std::optional<Mechanism> mechanism;
  std::optional<Stacktrace> stacktrace;
  std::optional<Stacktrace> raw_stacktrace;
  friend bool operator==(const Exception&, const Exception&) = default;
};

struct Thread {
  std::optional<std::uint64_t> id;
  std::optional<std::string> name;
  bool crashed = false;
  std::optional<Stacktrace> stacktrace;
  std::optional<Stacktrace> raw_stacktrace;
  friend bool operator==(const Thread&, const Thread&) = default;
};

struct Event {
  std::string event_id;  // 32 lower-case hexadecimal digits
  double timestamp = 0;  // seconds since the Unix epoch
  std::string level = "error";
  std::string platform = "native";
  std::optional<std::string> release;
  std::optional<std::string> environment;
  // Fields a report must never carry out; the scrubber removes them.
  std::optional<std::string> server_name;
  std::optional<std::string> culprit;
  std::optional<std::string> transaction;
  std::optional<std::string> message;
  std::optional<nlohmann::json> user;
  std::optional<nlohmann::json> request;
  std::optional<nlohmann::json> logentry;
  std::vector<nlohmann::json> breadcrumbs;
  std::optional<Stacktrace> stacktrace;
  std::vector<Exception> exceptions;
  std::vector<Thread> threads;
  std::map<std::string, std::string> tags;
  std::map<std::string, std::map<std::string, std::string>> contexts;  // "os" → name, version
  std::map<std::string, std::string> extra;
  std::map<std::string, std::string> modules;
  friend bool operator==(const Event&, const Event&) = default;
};

nlohmann::ordered_json to_json(const Event& event);

}  // namespace platform::crash
