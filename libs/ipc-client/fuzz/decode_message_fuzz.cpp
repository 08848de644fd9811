// Arbitrary text as an inbound message: decoding must never crash, and every request or
// notification that decodes must encode and decode back to the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ipc_client/messages.hpp"
#include "platform/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = platform::json::parse(text);
  if (!parsed) return 0;
  const nlohmann::json value = platform::json::to_json(*parsed);

  if (value.is_object() && value.contains("id")) (void)ipc_client::decode_request_id(value["id"]);
  if (const auto response = ipc_client::decode_response(value)) {
    if ((response->result() == nullptr) == (response->error() == nullptr)) std::abort();
  }
  const auto request = ipc_client::decode_request(value);
  if (!request) return 0;
  const auto wire = ipc_client::encode_request(*request);
  if (!wire) std::abort();
  const auto again = platform::json::parse(*wire);
  if (!again) std::abort();
  const auto round_trip = ipc_client::decode_request(platform::json::to_json(*again));
  if (!round_trip || !(*round_trip == *request)) std::abort();
  return 0;
}
