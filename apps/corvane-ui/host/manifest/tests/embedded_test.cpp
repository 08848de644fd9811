// Checks the table the build embedded from the current web build, whatever its files are.
#include "manifest/embedded.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <map>
#include <regex>

#include "manifest/request.hpp"

namespace manifest {
namespace {

// Builds the quoted source that a policy header uses for a hash, computed here independently of
// the embedded table so that the two can be compared.
std::string sha256_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length macro already counts the terminating null, which the conversion to std::string
  // below relies on.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

bool is_script(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

class Embedded : public ::testing::Test {
 protected:
  UiAssetTable table_{embedded::ui_asset_record()};
};

// Checks both directions: each script must find its hash exactly once, and the closing count
// leaves no room for a hash without a script.
TEST_F(Embedded, EveryScriptHasExactlyOneHashOfItsDecompressedBytes) {
  std::map<std::string, int> hashes;
  for (const CspHash& h : table_.page_csp_hashes("/index.html")) {
    EXPECT_EQ(h.kind, CspHashKind::Script);
    // 53 is 8 characters for the opening quote and "sha256-", 44 for the Base64 of 32 bytes, and 1
    // for the closing quote.
    EXPECT_EQ(h.text.size(), 53u) << h.text;
    ++hashes[std::string(h.text)];
  }
  std::size_t scripts = 0;
  for (const AssetEntry& entry : table_.all_files()) {
    if (!is_script(entry.key)) continue;
    ++scripts;
    auto bytes = table_.get_file(entry.key);
    ASSERT_TRUE(bytes) << entry.key;
    std::string source = sha256_source(*bytes);
    // Looking up an absent source inserts it with a count of 0, which fails the comparison.
    EXPECT_EQ(hashes[source], 1) << entry.key << " " << source;
  }
  // No hash without its script (identical scripts would share one and fail above).
  EXPECT_EQ(hashes.size(), scripts);
}

TEST_F(Embedded, HashesAreSortedAsBytesAndShared) {
  auto hashes = table_.page_csp_hashes("/index.html");
  // The strict comparison also rules out duplicates. Starting at 1 keeps i - 1 in range.
  for (std::size_t i = 1; i < hashes.size(); ++i) EXPECT_LT(hashes[i - 1].text, hashes[i].text);
  // A key that names no page still gets the shared hashes.
  auto other = table_.page_csp_hashes("/assets/none.js");
  ASSERT_EQ(other.size(), hashes.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) EXPECT_EQ(other[i].text, hashes[i].text);
}

TEST_F(Embedded, ThePageHeaderAddsEveryScriptHashOnceAfterSelf) {
  auto served = serve_asset(table_, configured_csp(), "/", [] { return std::uint64_t{1}; });
  ASSERT_TRUE(served);
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_EQ(served->body, *table_.get_file("/index.html"));  // no placeholder to replace
  std::string script_src = "script-src 'self'";
  for (const CspHash& h : table_.page_csp_hashes("/index.html")) {
    script_src += ' ';
    script_src += h.text;
  }
  EXPECT_EQ(*served->csp,
            "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:*; "
            "font-src 'self' data:; img-src 'self' asset: http://asset.localhost data: blob:; " +
                script_src + "; style-src 'self' 'unsafe-inline'");
}

TEST_F(Embedded, EveryFileDecodesAndKeysAreAbsoluteAndSorted) {
  // An empty view sorts before any non-empty key, so the first comparison holds without a special
  // case.
  std::string_view previous;
  bool has_index = false;
  for (const AssetEntry& entry : table_.all_files()) {
    EXPECT_TRUE(entry.key.starts_with("/")) << entry.key;
    EXPECT_EQ(entry.key.find("//"), std::string_view::npos) << entry.key;
    EXPECT_LT(previous, entry.key);
    previous = entry.key;
    auto bytes = table_.get_file(entry.key);
    ASSERT_TRUE(bytes) << entry.key;
    // entry.size is the decompressed size, not the stored one.
    EXPECT_EQ(bytes->size(), entry.size) << entry.key;
    has_index = has_index || entry.key == "/index.html";
  }
  EXPECT_TRUE(has_index);
}

TEST_F(Embedded, EverythingThePageReferencesIsEmbedded) {
  auto page = table_.get_file("/index.html");
  ASSERT_TRUE(page);
  // Captures double-quoted src and href values that begin with "/"; relative references and full
  // URLs are passed over.
  const std::regex reference(R"re((?:src|href)="(/[^"]*)")re");
  for (auto it = std::sregex_iterator(page->begin(), page->end(), reference);
       it != std::sregex_iterator(); ++it) {
    std::string key = asset_key_for_request((*it)[1].str());
    // find matches exactly. Going through serve_asset would hide a missing file, because it falls
    // back to /index.html.
    EXPECT_NE(table_.find(key), nullptr) << key;
  }
}

}  // namespace
}  // namespace manifest
