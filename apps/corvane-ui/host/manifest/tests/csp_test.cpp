/*
 * Checks how the configured content security policy becomes the header of one page. apply_csp
 * takes the policy, the page's hashes, its text and a nonce source, and returns the text with its
 * placeholders replaced together with the matching header. Most tests script the nonces, so that
 * header and text can be compared as exact strings. The last test draws from the system source
 * instead.
 */
#include "manifest/csp.hpp"

#include <gtest/gtest.h>

#include <set>

namespace manifest {
namespace {

// The comparisons are exact, so the order of directives and of their sources counts. The longer
// expectations below repeat this text with sources added to script-src or style-src.
constexpr std::string_view kConfigured =
    "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:*; "
    "font-src 'self' data:; img-src 'self' asset: http://asset.localhost data: blob:; "
    "script-src 'self'; style-src 'self' 'unsafe-inline'";

// Hands out the values in order. One draw too many makes at() throw, so a test that passes an
// empty list also proves that no nonce was drawn.
NonceSource fixed_nonces(std::vector<std::uint64_t> values) {
  return [values, at = std::size_t{0}]() mutable { return values.at(at++); };
}

TEST(Csp, ConfiguredPolicyHasTheSixDirectivesVerbatim) {
  CspDirectives policy = configured_csp();
  EXPECT_EQ(policy.size(), 6u);
  EXPECT_EQ(policy.header_text(), kConfigured);
}

// Each hash goes to the directive of its kind, after the sources already there and in the order
// given. The third case lists the style hash first to show that the kinds do not mix.
TEST(Csp, HeaderOfAPageWithoutPlaceholders) {
  struct Case {
    std::vector<CspHash> hashes;
    std::string_view header;
  };
  const Case cases[] = {
      {{}, kConfigured},
      {{{CspHashKind::Script, "'sha256-A='"}, {CspHashKind::Script, "'sha256-B='"}},
       "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:*; "
       "font-src 'self' data:; img-src 'self' asset: http://asset.localhost data: blob:; "
       "script-src 'self' 'sha256-A=' 'sha256-B='; style-src 'self' 'unsafe-inline'"},
      {{{CspHashKind::Style, "'sha256-S='"}, {CspHashKind::Script, "'sha256-A='"}},
       "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:*; "
       "font-src 'self' data:; img-src 'self' asset: http://asset.localhost data: blob:; "
       "script-src 'self' 'sha256-A='; style-src 'self' 'unsafe-inline' 'sha256-S='"},
  };
  for (const Case& c : cases) {
    auto page = apply_csp(configured_csp(), c.hashes, "<p>page</p>", fixed_nonces({}));
    EXPECT_EQ(page.header, c.header);
    EXPECT_EQ(page.text, "<p>page</p>");
  }
}

// Nonces are drawn for the script placeholders first and the style ones after. The two scripts
// therefore take 18446744073709551615 and 7, and the style between them takes the third value,
// 123. The first value is the largest 64-bit number and must be printed in full as unsigned
// decimal.
TEST(Csp, EachPlaceholderGetsItsOwnNonceBeforeTheHashes) {
  std::string page = std::string("<script nonce=\"") + std::string(kScriptNoncePlaceholder) +
                     "\"></script><style nonce=\"" + std::string(kStyleNoncePlaceholder) +
                     "\"></style><script nonce=\"" + std::string(kScriptNoncePlaceholder) +
                     "\"></script>";
  std::vector<CspHash> hashes{{CspHashKind::Script, "'sha256-A='"}};
  auto out = apply_csp(configured_csp(), hashes, page,
                       fixed_nonces({18446744073709551615ull, 7, 123}));
  EXPECT_EQ(out.text,
            "<script nonce=\"18446744073709551615\"></script><style nonce=\"123\"></style>"
            "<script nonce=\"7\"></script>");
  EXPECT_EQ(out.header,
            "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:*; "
            "font-src 'self' data:; img-src 'self' asset: http://asset.localhost data: blob:; "
            "script-src 'self' 'nonce-18446744073709551615' 'nonce-7' 'sha256-A='; "
            "style-src 'self' 'unsafe-inline' 'nonce-123'");
}

TEST(Csp, AMissingDirectiveIsCreatedWithSelf) {
  // A directive may hold a single string or a list of sources. style-src is left out here: it must
  // start from 'self' and not from the 'none' of default-src.
  CspDirectives policy{{"default-src", std::string("'none'")},
                       {"script-src", std::vector<std::string>{"'self'", "'wasm-unsafe-eval'"}}};
  std::vector<CspHash> hashes{{CspHashKind::Script, "'sha256-A='"},
                              {CspHashKind::Style, "'sha256-S='"}};
  auto out = apply_csp(policy, hashes, "", fixed_nonces({}));
  EXPECT_EQ(out.header,
            "default-src 'none'; script-src 'self' 'wasm-unsafe-eval' 'sha256-A='; "
            "style-src 'self' 'sha256-S='");
  // The configured map itself never changes.
  EXPECT_EQ(policy.header_text(), "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'");
}

TEST(Csp, SystemNoncesDiffer) {
  NonceSource nonces = system_nonce_source();
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 64; ++i) seen.insert(nonces());
  // The set drops repeated values, so of 64 draws at least 61 must be distinct.
  EXPECT_GT(seen.size(), 60u);
}

}  // namespace
}  // namespace manifest
