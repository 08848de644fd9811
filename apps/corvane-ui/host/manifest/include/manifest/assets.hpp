#pragma once
// The user interface's files, compiled into the program brotli-compressed, and the
// content-security-policy hashes of its scripts.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace manifest {

// One embedded file: its key ("/index.html", "/assets/…"), its complete brotli stream and the
// size of the bytes the stream decodes to.
struct AssetEntry {
  std::string_view key;
  const std::uint8_t* stored;
  std::size_t stored_size;
  std::size_t size;
};

enum class CspHashKind { Script, Style };

// A source such as "'sha256-…'" for the policy's "script-src" or "style-src".
struct CspHash {
  CspHashKind kind;
  std::string_view text;
};

struct PageHashes {
  std::string_view page;
  std::span<const CspHash> hashes;
};

// The parts the build produces: files sorted by key bytes, the hashes of every script
// (sorted as bytes), and the hashes that belong to one page only.
struct UiAssetRecord {
  std::span<const AssetEntry> files;
  std::span<const CspHash> script_hashes;
  std::span<const PageHashes> page_hashes;
};

class UiAssetTable {
 public:
  explicit UiAssetTable(UiAssetRecord record);

  // The file's bytes, decompressed anew into a fresh buffer on every call; none when the key
  // is absent (or, which the build rules out, its stream does not decode).
  std::optional<std::string> get_file(std::string_view key) const;

  // Every entry with its stored bytes, in key order.
  std::span<const AssetEntry> all_files() const { return record_.files; }

  // The hashes of every script, followed by those the page itself has.
  std::vector<CspHash> page_csp_hashes(std::string_view key) const;

  const AssetEntry* find(std::string_view key) const;

 private:
  UiAssetRecord record_;
};

}  // namespace manifest
