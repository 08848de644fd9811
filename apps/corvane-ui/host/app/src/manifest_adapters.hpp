/*
 * Lets the shell read the built-in manifest through its own interfaces. One adapter serves page
 * assets with their content policy, the other answers capability requests; both pass the question
 * to a `manifest` function and repack the result, with an empty optional for "not found" or "not
 * admitted". The tables are held by reference, so they must outlive the adapters.
 */
#pragma once
// The built-in manifest seen through the shell's interfaces.

#include "manifest/capabilities.hpp"
#include "manifest/context.hpp"
#include "manifest/request.hpp"
#include "shell/assets.hpp"
#include "shell/capability.hpp"

namespace host_app {

class ManifestAssets final : public shell::AssetProvider {
 public:
  ManifestAssets(const manifest::UiAssetTable& table, manifest::CspDirectives policy)
      : table_(table), policy_(std::move(policy)), nonces_(manifest::system_nonce_source()) {}

  std::optional<shell::Asset> find(std::string_view path) const override {
    // The nonce source is handed over on each lookup, so a served asset and its policy are made
    // together and should be kept together.
    auto served = manifest::serve_asset(table_, policy_, path, nonces_);
    if (!served) return std::nullopt;
    return shell::Asset{std::move(served->mime_type),
                        std::make_shared<const std::string>(std::move(served->body)),
                        std::move(served->csp)};
  }

 private:
  const manifest::UiAssetTable& table_;
  manifest::CspDirectives policy_;
  manifest::NonceSource nonces_;
};

class ManifestCapabilities final : public shell::CapabilityCheck {
 public:
  explicit ManifestCapabilities(const manifest::CapabilityTable& table) : table_(table) {}

  std::optional<shell::CapabilityScopes> admit(const shell::CapabilityRequest& r) const override {
    auto admitted = manifest::check_call(
        table_, r.key, manifest::CallOrigin{r.window_label, r.webview_label, r.local_page, {}});
    if (!admitted) return std::nullopt;
    return shell::CapabilityScopes{std::move(admitted->allow), std::move(admitted->deny)};
  }

 private:
  const manifest::CapabilityTable& table_;
};

}  // namespace host_app
