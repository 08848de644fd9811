/*
 * Turns the configured directives and a page's text into the policy header of one response.
 * apply_csp works on a copy of the configuration, puts nonces in place of the placeholders and
 * adds those same nonces and the page's hashes to the script and style directives. A directive
 * holds one text or a list, and the text is split into a list only when sources are to be added to
 * it.
 */
#include "manifest/csp.hpp"

#include <algorithm>

#include "nonce.hpp"

namespace manifest {
namespace {

// Only the space character separates sources, and a run of spaces produces no empty source.
std::vector<std::string> split_sources(std::string_view text) {
  std::vector<std::string> sources;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) sources.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return sources;
}

// Replaces each placeholder by a fresh nonce and returns the nonces in page order.
std::vector<std::uint64_t> replace_placeholders(std::string& page, std::string_view placeholder,
                                                const NonceSource& nonces) {
  std::vector<std::uint64_t> used;
  std::size_t at = 0;
  while ((at = page.find(placeholder, at)) != std::string::npos) {
    // Each occurrence draws its own nonce, so a page with two placeholders adds two nonces to the
    // policy.
    std::uint64_t nonce = nonces();
    std::string text = std::to_string(nonce);
    page.replace(at, placeholder.size(), text);
    at += text.size();
    used.push_back(nonce);
  }
  return used;
}

void add_sources(CspDirectives& policy, std::string_view directive,
                 const std::vector<std::uint64_t>& nonces, std::span<const CspHash> hashes,
                 CspHashKind kind) {
  bool has_hashes = std::any_of(hashes.begin(), hashes.end(),
                                [&](const CspHash& h) { return h.kind == kind; });
  // With nothing to add, the directive stays as configured and a missing one is not created. This
  // matters for "style-src": browsers ignore 'unsafe-inline' once a nonce or hash stands beside
  // it.
  if (nonces.empty() && !has_hashes) return;
  std::vector<std::string>& sources = policy.sources_of(directive);
  // A newly created directive would otherwise list only nonces and hashes and shut out files of
  // the page's own origin.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.emplace_back("'self'");
  }
  for (std::uint64_t nonce : nonces) sources.push_back("'nonce-" + std::to_string(nonce) + "'");
  for (const CspHash& hash : hashes) {
    if (hash.kind == kind) sources.emplace_back(hash.text);
  }
}

}  // namespace

CspDirectives::CspDirectives(
    std::initializer_list<std::pair<std::string, CspSources>> directives)
    : directives_(directives) {}

const CspSources* CspDirectives::find(std::string_view name) const {
  for (const auto& [key, sources] : directives_) {
    if (key == name) return &sources;
  }
  return nullptr;
}

std::vector<std::string>& CspDirectives::sources_of(std::string_view name) {
  for (auto& [key, sources] : directives_) {
    if (key != name) continue;
    // The split finishes before the assignment replaces the text it reads from.
    if (auto* text = std::get_if<std::string>(&sources)) sources = split_sources(*text);
    return std::get<std::vector<std::string>>(sources);
  }
  // The returned reference points into directives_, so a later call that appends a directive may
  // invalidate it.
  directives_.emplace_back(std::string(name), std::vector<std::string>{});
  return std::get<std::vector<std::string>>(directives_.back().second);
}

std::string CspDirectives::header_text() const {
  std::string header;
  for (const auto& [name, sources] : directives_) {
    if (!header.empty()) header += "; ";
    header += name;
    header += ' ';
    if (const auto* text = std::get_if<std::string>(&sources)) {
      header += *text;
    } else {
      const auto& list = std::get<std::vector<std::string>>(sources);
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) header += ' ';
        header += list[i];
      }
    }
  }
  return header;
}

CspDirectives configured_csp() {
  return CspDirectives{
      {"default-src", std::string("'self'")},
      {"connect-src", std::string("'self' ipc: http://ipc.localhost ws://127.0.0.1:*")},
      {"font-src", std::string("'self' data:")},
      {"img-src", std::string("'self' asset: http://asset.localhost data: blob:")},
      {"script-src", std::string("'self'")},
      {"style-src", std::string("'self' 'unsafe-inline'")},
  };
}

// The random source is read on each call of the returned function, not once when it is created.
NonceSource system_nonce_source() { return [] { return detail::random_u64(); }; }

CspPage apply_csp(const CspDirectives& configured, std::span<const CspHash> hashes,
                  std::string page_text, const NonceSource& nonces) {
  CspDirectives policy = configured;
  // Replacement comes before add_sources because it yields the nonces the header must repeat; page
  // and header agree only if both use the same numbers.
  auto script_nonces = replace_placeholders(page_text, kScriptNoncePlaceholder, nonces);
  add_sources(policy, "script-src", script_nonces, hashes, CspHashKind::Script);
  auto style_nonces = replace_placeholders(page_text, kStyleNoncePlaceholder, nonces);
  add_sources(policy, "style-src", style_nonces, hashes, CspHashKind::Style);
  return CspPage{policy.header_text(), std::move(page_text)};
}

}  // namespace manifest
