/*
 * Builds a transport that posts a JSON body to the endpoint's events URL with its key in a header,
 * and returns the HTTP status, or nullopt when the post yields none.
 */
#include "host_crash/https_transport.hpp"

namespace host_crash {

Transport https_transport(host_updates::FetchOptions options) {
  // Replaces whatever user agent the caller set.
  options.user_agent = "quillmoor-corvane-crash-reports";
  return [options = std::move(options)](const platform::crash::Endpoint& endpoint,
                                        const std::string& body) -> std::optional<long> {
    const std::vector<std::string> headers{"Content-Type: application/json",
                                           std::string(kIngestKeyHeader) + ": " + endpoint.key};
    auto status = host_updates::https_post(endpoint.events_url(), headers, body, options);
    if (!status) return std::nullopt;
    return *status;
  };
}

}  // namespace host_crash
