#pragma once
// HTTPS transfers: one GET into memory for the updater (HTTPS only, redirects too, a body cap, the
// announced size when Content-Length is a plain decimal, a callback per received chunk), and
// one POST for the crash-report sender.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host_updates {

struct FetchOptions {
  std::chrono::milliseconds connect_timeout{15000};
  // A transfer slower than one byte a second for this long is given up.
  std::chrono::seconds stall_timeout{60};
  // Test builds only: the one CA to trust instead of the system's, and "host:port:to:port"
  // rewrites that send a named host to a loopback stand-in.
  std::optional<std::string> ca_file;
  std::vector<std::string> connect_to;
  std::string user_agent = "quillmoor-corvane-updater";
};

struct FetchedBody {
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint64_t> announced;  // the final response's Content-Length
};

// Called once per chunk with its length and the announced size.
using ChunkCallback = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

// The whole body of a 200 answer. Refused: another scheme, a status other than 200, a body
// longer than announced or than `cap`, a body cut short.
std::expected<FetchedBody, std::string> https_get(const std::string& url, const FetchOptions& options,
                                                  std::uint64_t cap, const ChunkCallback& on_chunk = {});

// One HTTPS POST of the body with the given header lines, no redirects followed: the answer's
// status (its body is dropped), or why no answer came.
std::expected<long, std::string> https_post(const std::string& url, const std::vector<std::string>& headers,
                                            std::string_view body, const FetchOptions& options);

// The value of a Content-Length header line's value as a plain decimal, else none.
std::optional<std::uint64_t> plain_decimal(std::string_view text);

}  // namespace host_updates
