/*
 * Turns the text of a release description into a FoundUpdate, or into one sentence saying why it
 * was refused. parse_release checks the members one after another and stops at the first bad one,
 * so a caller gets either a complete update or an error. The parsed object stays in raw, and
 * is_critical reads its flag from there later.
 */
#include "host_updates/release.hpp"

#include <boost/url/parse.hpp>

#include "platform/strict_json.hpp"

namespace host_updates {
namespace {

std::unexpected<std::string> refuse(std::string text) {
  return std::unexpected("the release description " + std::move(text));
}

// A member that must be text when present; null counts as absent.
std::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::ordered_json& object,
                                                                     std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return refuse("has a `" + std::string(key) + "` that is not text");
  // An empty string comes back as present text, so a caller can tell empty notes from absent ones.
  return it->get<std::string>();
}

bool is_https(std::string_view address) {
  auto url = boost::urls::parse_absolute_uri(address);
  return url && url->scheme_id() == boost::urls::scheme::https && url->has_authority() &&
         !url->encoded_host().empty();
}

}  // namespace

bool is_critical(const FoundUpdate& update) {
  auto it = update.raw.find("critical");
  // Only a JSON true counts. The text "yes" gives false here, and parse_release does not refuse
  // it.
  return it != update.raw.end() && it->is_boolean() && it->get<bool>();
}

std::expected<FoundUpdate, std::string> parse_release(std::string_view text) {
  auto parsed = platform::json::parse_unique(text);
  if (!parsed) return refuse("is not valid JSON: " + parsed.error().text());
  if (!parsed->is_object()) return refuse("is not a JSON object");
  FoundUpdate out;
  out.raw = std::move(*parsed);
  // The lookups below must go through out.raw, because the move has taken the content out of
  // parsed.
  const auto& raw = out.raw;

  auto version = raw.find("version");
  if (version == raw.end() || !version->is_string()) return refuse("has no `version` text");
  out.version = version->get<std::string>();
  auto semantic = manifest::parse_semantic_version(out.version);
  if (!semantic) return refuse("names a version that is not a semantic version: \"" + out.version + "\"");
  out.semantic_version = std::move(*semantic);

  auto notes = optional_text(raw, "notes");
  if (!notes) return std::unexpected(notes.error());
  out.notes = std::move(*notes);
  auto date = optional_text(raw, "pub_date");
  if (!date) return std::unexpected(date.error());
  out.pub_date = std::move(*date);

  auto platforms = raw.find("platforms");
  if (platforms == raw.end() || !platforms->is_object()) return refuse("has no `platforms` object");
  auto entry = platforms->find(kPlatform);
  // Entries for other platforms are not looked at, so a malformed one among them does not refuse
  // the release.
  if (entry == platforms->end() || !entry->is_object())
    return refuse("has no entry for the platform " + std::string(kPlatform));
  auto url = entry->find("url");
  if (url == entry->end() || !url->is_string()) return refuse("has no download `url` for this platform");
  out.url = url->get<std::string>();
  if (!is_https(out.url)) return refuse("has a download address that is not an HTTPS address");
  auto signature = entry->find("signature");
  if (signature == entry->end() || !signature->is_string() || signature->get<std::string>().empty())
    return refuse("has no `signature` for this platform");
  out.signature = signature->get<std::string>();
  return out;
}

}  // namespace host_updates
