// Arbitrary bytes as a discovery file: reading must never crash, a byte-order mark is never
// accepted, and a record that is read writes back to JSON that reads as the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/discovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto record = platform::parse_discovery_file(bytes);
  if (!record) return 0;
  if (bytes.starts_with("\xEF\xBB\xBF")) std::abort();

  nlohmann::json written = nlohmann::json::object();
  if (record->ws_url) written["ws_url"] = *record->ws_url;
  if (record->token) written["token"] = *record->token;
  if (record->pipe_name) written["pipe_name"] = *record->pipe_name;
  if (record->uds_path) written["uds_path"] = record->uds_path->string();
  const auto again = platform::parse_discovery_file(written.dump());
  if (!again || !(*again == *record)) std::abort();
  return 0;
}
