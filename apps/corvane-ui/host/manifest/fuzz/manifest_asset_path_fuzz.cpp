// Request paths from a page: the key rules must always give a well-formed key, and serving
// must always answer (the page fallback catches everything).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../tests/asset_fixture.hpp"
#include "manifest/request.hpp"
#include "platform/log.hpp"
#include "platform/utf8.hpp"

namespace {

// Built once and kept for the whole run, because the asset table made from its record refers to
// this data. The bracketed font name checks that such characters in a key are plain text.
const manifest::testing::AssetFixture& fixture() {
  static const manifest::testing::AssetFixture files{{
      {"/index.html", "<p>__CORVANE_SCRIPT_NONCE__</p>"},
      {"/assets/index-x.js", "export {};"},
      {"/fonts/Orbitron[wght].ttf", "ttf"},
      {"/docs.html", "<p>docs</p>"},
  }, {"'sha256-AAAA'"}};
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static initializer runs on the first input only and installs a dispatcher that discards
  // events, so logging does not slow the run.
  static bool quiet = (platform::log::set_dispatcher([](const platform::log::Event&) {}), true);
  (void)quiet;
  std::string_view request(reinterpret_cast<const char*>(data), size);
  std::string key = manifest::asset_key_for_request(request);
  // A key starts with '/', has no doubled slash and is valid UTF-8, which holds when lossy
  // conversion changes nothing.
  if (key.empty() || key[0] != '/' || key.find("//") != std::string::npos ||
      platform::utf8::to_valid_lossy(key) != key) {
    std::abort();
  }
  static const manifest::UiAssetTable table{fixture().record()};
  static const manifest::CspDirectives policy = manifest::configured_csp();
  // A constant in place of a random number keeps each input reproducible.
  auto served = manifest::serve_asset(table, policy, request, [] { return std::uint64_t{7}; });
  if (!served) std::abort();
  // A policy must accompany HTML pages and nothing else; both directions are checked.
  if (served->key.ends_with(".html") != served->csp.has_value()) std::abort();
  return 0;
}
