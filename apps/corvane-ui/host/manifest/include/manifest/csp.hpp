#pragma once
// The pages' content security policy and the header each ".html" response carries.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "manifest/assets.hpp"

namespace manifest {

// Placeholders a page may hold where a fresh nonce belongs.
inline constexpr std::string_view kScriptNoncePlaceholder = "__CORVANE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__CORVANE_STYLE_NONCE__";

// A directive's sources: one text of space-separated sources, or a list of sources.
using CspSources = std::variant<std::string, std::vector<std::string>>;

// Directive name to sources, kept in the order they were configured so that the header
// reads the same in every run (browsers give the order no meaning).
class CspDirectives {
 public:
  CspDirectives() = default;
  CspDirectives(std::initializer_list<std::pair<std::string, CspSources>> directives);

  const CspSources* find(std::string_view name) const;
  // The directive's sources as a list, created empty when missing.
  std::vector<std::string>& sources_of(std::string_view name);
  std::size_t size() const { return directives_.size(); }

  // "name src src; name src …"
  std::string header_text() const;

 private:
  std::vector<std::pair<std::string, CspSources>> directives_;
};

// The six configured directives.
CspDirectives configured_csp();

// A fresh random 64-bit number per call, from the system's random source in the program.
using NonceSource = std::function<std::uint64_t()>;
NonceSource system_nonce_source();

struct CspPage {
  std::string header;  // the "Content-Security-Policy" value
  std::string text;    // the page with its placeholders replaced by their nonces
};

// Builds the policy of one page response: nonces for the placeholders of the page, then
// "'self'", the nonces and the hashes added to "script-src" / "style-src".
CspPage apply_csp(const CspDirectives& configured, std::span<const CspHash> hashes,
                  std::string page_text, const NonceSource& nonces);

}  // namespace manifest
