/*
 * Looks up embedded files by key, unpacks them with Brotli and gathers the hashes a page's policy
 * needs. The lookups read the one record given at construction, whose files must be sorted by key
 * in byte order, because find is a binary search.
 */
#include "manifest/assets.hpp"

#include <algorithm>

#include <brotli/decode.h>

#include "platform/log.hpp"

namespace manifest {

UiAssetTable::UiAssetTable(UiAssetRecord record) : record_(record) {}

const AssetEntry* UiAssetTable::find(std::string_view key) const {
  auto files = record_.files;
  auto it = std::lower_bound(files.begin(), files.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == files.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> UiAssetTable::get_file(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  // The recorded size must be exact: the buffer is allocated from it once, so a result of another
  // length counts as a failure and yields nothing, just as an unknown key does.
  std::string bytes(entry->size, '\0');
  std::size_t decoded = bytes.size();
  auto result = BrotliDecoderDecompress(entry->stored_size, entry->stored, &decoded,
                                        reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->size) {
    platform::log::error("corvane_ui_lib::manifest", "embedded file does not decode",
                         {{"key", std::string(key)}});
    return std::nullopt;
  }
  return bytes;
}

std::vector<CspHash> UiAssetTable::page_csp_hashes(std::string_view key) const {
  std::vector<CspHash> hashes(record_.script_hashes.begin(), record_.script_hashes.end());
  // Page hashes follow the shared ones; a key with no page record still gets the shared list.
  for (const PageHashes& page : record_.page_hashes) {
    if (page.page == key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

}  // namespace manifest
