#pragma once
// Delivery to the ingest service: one HTTPS POST of the event's JSON to
// "/ingest/<project id>/events", the key in the "X-Corvane-Ingest-Key" header.

#include "host_crash/client.hpp"
#include "host_updates/https_fetch.hpp"

namespace host_crash {

inline constexpr std::string_view kIngestKeyHeader = "X-Corvane-Ingest-Key";

// The CA and connect-to rewrites of `options` are test builds' only.
Transport https_transport(host_updates::FetchOptions options);

}  // namespace host_crash
