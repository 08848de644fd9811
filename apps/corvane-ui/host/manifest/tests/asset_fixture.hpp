#pragma once
// A small asset table built in memory, compressed as the build compresses.

#include <brotli/encode.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "manifest/assets.hpp"

namespace manifest::testing {

inline std::string brotli(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

class AssetFixture {
 public:
  AssetFixture(std::vector<std::pair<std::string, std::string>> files,
               std::vector<std::string> script_hashes = {},
               std::vector<std::pair<std::string, std::vector<CspHash>>> pages = {}) {
    std::sort(files.begin(), files.end());
    for (auto& [key, content] : files) {
      const std::string& k = strings_.emplace_back(key);
      const std::string& stored = strings_.emplace_back(brotli(content));
      entries_.push_back({k, reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size(),
                          content.size()});
    }
    for (auto& text : script_hashes) {
      hashes_.push_back({CspHashKind::Script, strings_.emplace_back(text)});
    }
    for (auto& [page, list] : pages) {
      const auto& stored = page_lists_.emplace_back(list);
      pages_.push_back({strings_.emplace_back(page), stored});
    }
  }

  UiAssetRecord record() const { return {entries_, hashes_, pages_}; }
  std::vector<AssetEntry>& entries() { return entries_; }

 private:
  std::deque<std::string> strings_;
  std::deque<std::vector<CspHash>> page_lists_;
  std::vector<AssetEntry> entries_;
  std::vector<CspHash> hashes_;
  std::vector<PageHashes> pages_;
};

}  // namespace manifest::testing
