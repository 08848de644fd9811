/*
 * Works out how long a call may take from a JSON manifest of per-method bounds.
 * `parse_method_manifest` reads the margin and passes each entry of `methods` to `read_entry`,
 * which fills the map of bounds. `load_method_manifest` does this for the embedded text and keeps
 * the result for later lookups. `method_time_limit` then combines a method's bound with the margin
 * and keeps the sum between the shortest and longest limits.
 */
#include "ipc_client/method_manifest.hpp"

#include <algorithm>

#include "log_target.hpp"
#include "platform/log.hpp"

namespace ipc_client {
namespace {

namespace json = platform::json;

// Milliseconds beyond what a duration can hold are clamped rather than wrapped.
std::chrono::milliseconds to_duration(std::uint64_t ms) {
  constexpr auto most = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(ms, most)));
}

// An entry needs a name, but its bound may be missing or null. It then adds nothing to the map,
// and the method looks the same to callers as one that is not listed.
std::expected<void, json::Error> read_entry(const json::Value& value, MethodManifest& out) {
  auto reader = json::RecordReader::open(value, "struct Entry");
  if (!reader) return std::unexpected(reader.error());
  std::optional<std::string> name;
  std::optional<std::uint64_t> bound_ms;
  for (const auto& member : reader->members()) {
    if (member.key == "name") {
      if (auto c = reader->claim(member, "name"); !c) return c;
      auto text = json::get_string(member.value);
      if (!text) return std::unexpected(text.error());
      name = std::move(*text);
    } else if (member.key == "bound_ms") {
      if (auto c = reader->claim(member, "bound_ms"); !c) return c;
      if (member.value.kind == json::Kind::Null) continue;
      auto bound = json::get_u64(member.value);
      if (!bound) return std::unexpected(bound.error());
      bound_ms = *bound;
    }
  }
  if (!name) return std::unexpected(reader->missing("name"));
  // If a name appears in several entries, the last one with a bound wins; a later entry without a
  // bound does not remove an earlier one.
  if (bound_ms) out.bounds.insert_or_assign(std::move(*name), to_duration(*bound_ms));
  return {};
}

}  // namespace

std::expected<MethodManifest, json::Error> parse_method_manifest(std::string_view text) {
  auto root = json::parse(text);
  if (!root) return std::unexpected(root.error());
  auto reader = json::RecordReader::open(*root, "struct MethodManifest");
  if (!reader) return std::unexpected(reader.error());

  MethodManifest manifest;
  // The two members may come in either order, because the margin is applied at lookup and not to
  // the stored bounds.
  for (const auto& member : reader->members()) {
    if (member.key == "margin_ms") {
      if (auto c = reader->claim(member, "margin_ms"); !c) return std::unexpected(c.error());
      auto margin = json::get_u64(member.value);
      if (!margin) return std::unexpected(margin.error());
      manifest.margin = to_duration(*margin);
    } else if (member.key == "methods") {
      if (auto c = reader->claim(member, "methods"); !c) return std::unexpected(c.error());
      if (member.value.kind != json::Kind::Array) {
        return std::unexpected(json::invalid_type(member.value, "a sequence"));
      }
      for (const auto& entry : member.value.items) {
        // One bad entry rejects the whole manifest, including the bounds already read.
        if (auto read = read_entry(entry, manifest); !read) return std::unexpected(read.error());
      }
    }
  }
  if (!reader->seen("margin_ms")) return std::unexpected(reader->missing("margin_ms"));
  if (!reader->seen("methods")) return std::unexpected(reader->missing("methods"));
  return manifest;
}

// Failure does not reach the caller: it is logged and an empty manifest is returned, so every
// method falls back to `kMinimumCallTimeLimit`.
MethodManifest load_method_manifest(std::string_view text) {
  auto parsed = parse_method_manifest(text);
  if (parsed) return std::move(*parsed);
  platform::log::warn(kLogTarget, "ipc: method manifest unreadable; no declared bounds",
                      {{"error", parsed.error().text()}});
  return {};
}

// The embedded text is parsed on the first call only. Initialisation of a local static is
// thread-safe, so concurrent first callers wait for the same result.
const MethodManifest& load_method_manifest() {
  static const MethodManifest manifest = load_method_manifest(embedded_method_manifest());
  return manifest;
}

std::optional<std::chrono::milliseconds> declared_bound(const MethodManifest& manifest,
                                                        std::string_view method) {
  const auto found = manifest.bounds.find(std::string(method));
  if (found == manifest.bounds.end()) return std::nullopt;
  return found->second;
}

std::optional<std::chrono::milliseconds> declared_bound(std::string_view method) {
  return declared_bound(load_method_manifest(), method);
}

// Suppose the shortest limit were 10 and the longest 100. A bound of 50 with margin 20 gives 70, a
// bound of 95 with margin 20 gives 100, and a bound of 3 with margin 2 is raised to 10.
std::chrono::milliseconds method_time_limit(const MethodManifest& manifest, std::string_view method) {
  const auto bound = declared_bound(manifest, method);
  if (!bound) return kMinimumCallTimeLimit;
  // A hostile bound near the top of the range must not wrap into a short limit, neither here nor
  // when the caller turns it into a deadline on the steady clock.
  const auto capped = std::min(*bound, kLongestCallTimeLimit);
  // Comparing the margin with the remaining room avoids forming a sum that could overflow.
  const auto room = kLongestCallTimeLimit - capped;
  const auto limit = manifest.margin >= room ? kLongestCallTimeLimit : capped + manifest.margin;
  return std::max(limit, kMinimumCallTimeLimit);
}

std::chrono::milliseconds method_time_limit(std::string_view method) {
  return method_time_limit(load_method_manifest(), method);
}

}  // namespace ipc_client
