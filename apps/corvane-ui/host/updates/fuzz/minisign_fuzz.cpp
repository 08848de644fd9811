// Any bytes as a key and as a signature: the parsers never crash, and a parsed signature is
// checked against a parsed key without touching memory it should not.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host_updates/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace host_updates::minisign;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto split = text.find('|');
  const auto key_text = text.substr(0, split);
  const auto signature_text = split == std::string_view::npos ? text : text.substr(split + 1);
  auto key = parse_public_key(key_text);
  auto signature = parse_signature(signature_text);
  if (!key && key.error().empty()) std::abort();
  if (!signature && signature.error().empty()) std::abort();
  if (key && signature) {
    auto checked = verify(*key, *signature, std::span<const std::uint8_t>(data, size));
    if (!checked && checked.error().empty()) std::abort();
  }
  return 0;
}
