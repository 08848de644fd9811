#pragma once
// Share-card images the page draws: checked as PNG, written under a unique time-stamped name into
// the cache share folder (keeping the newest few of each kind) or the user's Downloads folder,
// and the gate that admits only cards of the cache share folder.

#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/paths.hpp"

namespace host_share {

enum class ShareDestination { Cache, Downloads };

// "cache" or "downloads", or the one-key object form with a null value.
std::expected<ShareDestination, std::string> parse_share_destination(const nlohmann::json& value);

// Standard alphabet, canonical "=" padding, nothing else (no data-URL prefix, no white space).
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// The standard padded form, which decode_base64 reads back.
std::string encode_base64(std::span<const std::uint8_t> bytes);

bool has_png_signature(std::span<const std::uint8_t> bytes);

// ASCII letters and digits stay; every other code point becomes "-"; empty becomes "share".
std::string sanitize_stem(std::string_view utf8);

// "2026-03-03-140509"
std::string card_time_text(const std::tm& local);

inline constexpr std::size_t kShareCacheKeep = 5;

// "share" inside the application cache folder.
std::filesystem::path cache_share_folder(const std::filesystem::path& cache_dir);

// The folder a destination writes into: Downloads falls back to home, then to the cache folder.
std::filesystem::path share_card_folder(ShareDestination destination, const std::filesystem::path& cache_dir,
                                        const platform::Environment& env);

struct WriteRequest {
  std::string stem;
  std::string png_base64;
  ShareDestination destination;
  std::filesystem::path folder;
};

// The local time of a write; the real clock unless a test gives its own.
using LocalClock = std::function<std::tm()>;
std::tm system_local_time();

// Decodes, checks, names and writes the card; answers its path or the page's error text.
std::expected<std::filesystem::path, std::string> write_share_image(const WriteRequest& request,
                                                                    const LocalClock& clock = system_local_time);

// Deletes all but the newest `keep` cards of the sanitised stem in the folder. Never fails.
void prune_share_cards(const std::filesystem::path& folder, std::string_view sanitized_stem, std::size_t keep);

// Whether a file name is a card of the stem: stem "-" time [ "-" N ] ".png".
bool is_card_name(std::string_view name, std::string_view sanitized_stem);

// The card in the cache share folder that the page's path names, or "not a share card".
std::expected<std::filesystem::path, std::string> resolve_share_card(const std::filesystem::path& cache_dir,
                                                                     std::string_view page_path);

}  // namespace host_share
