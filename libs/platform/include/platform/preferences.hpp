#pragma once
// The documents the background service publishes about this computer (the user's preferences and
// the known devices), their envelope, and the service's own "preferences.json" as the host sees
// it. Readers are strict: a refusal anywhere refuses the whole document, and every integer is
// unsigned. A record reads from an object (members by name, others skipped) or from an array
// (elements in member order).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs_ops.hpp"
#include "platform/strict_json.hpp"

namespace platform::preferences {

enum class Theme { System, Light, Dark };

std::string_view theme_name(Theme theme);

struct TypingTestResult {
  std::uint64_t finished_at_ms = 0;
  std::uint32_t duration_s = 0;
  std::uint32_t average_wpm = 0;
  std::uint32_t peak_wpm = 0;
  std::uint32_t accuracy_pct = 0;
  std::uint32_t words = 0;
  std::uint32_t misses = 0;
  std::uint32_t corrections = 0;
  friend bool operator==(const TypingTestResult&, const TypingTestResult&) = default;
};

struct TypingTestSettings {
  std::uint32_t duration_s = 60;
  std::vector<TypingTestResult> history;
  bool chime = true;
  friend bool operator==(const TypingTestSettings&, const TypingTestSettings&) = default;
};

struct TypingSpeedSettings {
  bool widget = false;
  bool menu_bar = true;
  friend bool operator==(const TypingSpeedSettings&, const TypingSpeedSettings&) = default;
};

struct TelemetryConsent {
  bool crash_reports = false;
  bool usage_telemetry = false;
  friend bool operator==(const TelemetryConsent&, const TelemetryConsent&) = default;
};

struct Preferences {
  TypingTestSettings typing_test;
  TypingSpeedSettings typing_speed;
  Theme theme = Theme::System;
  std::optional<TelemetryConsent> telemetry;  // none: the user has not chosen
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

struct KnownDevices {
  bool tallowmere = false;
  friend bool operator==(const KnownDevices&, const KnownDevices&) = default;
};

struct DocSubscribeResponse {
  std::string subscription_id;
  friend bool operator==(const DocSubscribeResponse&, const DocSubscribeResponse&) = default;
};

template <class T>
struct Versioned {
  std::uint32_t version = 0;
  T value;
  friend bool operator==(const Versioned&, const Versioned&) = default;
};

// The host's read-only view of the service's "preferences.json".
struct PreferencesFile {
  std::uint32_t schema_version = 0;
  Theme theme = Theme::System;
  std::optional<TelemetryConsent> telemetry;
  TypingTestSettings typing_test;
  TypingSpeedSettings typing_speed;
  friend bool operator==(const PreferencesFile&, const PreferencesFile&) = default;
};


std::expected<Preferences, json::Error> read_preferences(const json::Value& value);
std::expected<KnownDevices, json::Error> read_known_devices(const json::Value& value);
std::expected<DocSubscribeResponse, json::Error> read_doc_subscribe_response(const json::Value& value);
std::expected<Versioned<Preferences>, json::Error> read_preferences_document(const json::Value& value);
std::expected<Versioned<KnownDevices>, json::Error> read_known_devices_document(const json::Value& value);

// From the text of a document, or from a value the service client already decoded (whose
// messages then carry no meaningful position: use `Error::message`).
std::expected<Versioned<Preferences>, json::Error> parse_preferences_document(std::string_view text);
std::expected<Versioned<Preferences>, json::Error> parse_preferences_document(const nlohmann::json& value);
std::expected<Versioned<KnownDevices>, json::Error> parse_known_devices(const nlohmann::json& value);
std::expected<DocSubscribeResponse, json::Error> parse_doc_subscribe_response(const nlohmann::json& value);

// Members of other names are skipped; the sub-records follow the document rules.
std::expected<PreferencesFile, json::Error> parse_preferences_file(std::string_view text);

struct CrashConsent {
  bool crash_reports = false;
  bool usage_telemetry = false;
  friend bool operator==(const CrashConsent&, const CrashConsent&) = default;
};

// Reads "<settings folder>/preferences.json" anew at every call, without a lock and without a
// log line: both false when the file cannot be read or parsed or holds no telemetry choice.
CrashConsent crash_reports_allowed(const std::filesystem::path& settings_dir, FsOps& ops = system_fs_ops());

// The forms the service writes, for tests and for the stand-in's fixtures.
nlohmann::ordered_json to_json(const Preferences& preferences);

}  // namespace platform::preferences
