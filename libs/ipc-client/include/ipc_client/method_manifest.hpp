#pragma once
// The service's method registry as the host client uses it: the declared answer-time bound
// of the slow methods and the margin added to each. The registry text is embedded in the
// executable and parsed at most once per process; an unreadable text is not fatal.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/strict_json.hpp"

namespace ipc_client {

inline constexpr std::chrono::milliseconds kMinimumCallTimeLimit{120'000};
// The longest limit handed out: half of what the steady clock can count, so that a caller can
// convert it to the clock's unit and add it to the present time without overflowing.
inline constexpr std::chrono::milliseconds kLongestCallTimeLimit =
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration::max() / 2);

struct MethodManifest {
  std::unordered_map<std::string, std::chrono::milliseconds> bounds;
  std::chrono::milliseconds margin{0};
};

// The registry text as the build embedded it.
std::string_view embedded_method_manifest();

// Reads a registry text strictly: required `margin_ms` and `methods` (each entry a `name` and
// an optional `bound_ms`), no repeated known key, nothing after the object. Other keys are
// skipped unexamined. A later entry of the same name replaces an earlier one's bound.
std::expected<MethodManifest, platform::json::Error> parse_method_manifest(std::string_view text);

// parse_method_manifest, or, for an unreadable text, an empty table and zero margin after
// the warning "ipc: method manifest unreadable; no declared bounds".
MethodManifest load_method_manifest(std::string_view text);

// The embedded registry, parsed on first use; later callers read it without locking.
const MethodManifest& load_method_manifest();

std::optional<std::chrono::milliseconds> declared_bound(const MethodManifest& manifest,
                                                        std::string_view method);
std::optional<std::chrono::milliseconds> declared_bound(std::string_view method);

// 120 s without a declared bound; otherwise bound + margin, raised to 120 s when smaller and
// cut to kLongestCallTimeLimit when larger.
std::chrono::milliseconds method_time_limit(const MethodManifest& manifest, std::string_view method);
std::chrono::milliseconds method_time_limit(std::string_view method);

}  // namespace ipc_client
