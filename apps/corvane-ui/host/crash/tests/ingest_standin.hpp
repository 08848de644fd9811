#pragma once
// The crash-ingest stand-in for process tests: HTTPS on 127.0.0.1 under a test CA made for the
// run, the key and project below, and a faults file that makes it refuse.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_updates/https_fetch.hpp"
#include "standin_tools.hpp"

namespace host_crash::testing {

inline constexpr const char* kIngestHost = "crash.corvane.test";
inline constexpr const char* kIngestKey = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kIngestProject = "7";

class IngestStandIn {
 public:
  explicit IngestStandIn(const std::filesystem::path& dir) : dir_(dir) {
    using host_updates::testing::run_tool;
    using host_updates::testing::tool;
    EXPECT_EQ(run_tool({"bash", tool("make-test-ca.sh"), (dir_ / "ca").string(), kIngestHost}).code, 0);
    process_.emplace(std::vector<std::string>{
        "node", tool("crash-ingest.mjs"), "--cert", (dir_ / "ca" / "server.pem").string(), "--key",
        (dir_ / "ca" / "server.key").string(), "--ingest-key", kIngestKey, "--project", kIngestProject,
        "--faults", faults().string()});
    port_ = process_->ready_port();
  }

  std::filesystem::path faults() const { return dir_ / "faults.json"; }
  std::filesystem::path ca() const { return dir_ / "ca" / "ca.pem"; }
  std::string connect_to() const { return std::string(kIngestHost) + ":443:127.0.0.1:" + std::to_string(port_); }
  std::string endpoint(const std::string& key = kIngestKey) const {
    return "https://" + key + "@" + kIngestHost + "/" + kIngestProject;
  }
  host_updates::FetchOptions fetch() const {
    host_updates::FetchOptions options;
    options.ca_file = ca().string();
    options.connect_to = {connect_to()};
    return options;
  }
  // The stand-in's next line as JSON (discarded when none comes within `wait`).
  nlohmann::json next_event(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
    return nlohmann::json::parse(process_->next_line(wait), nullptr, false);
  }

 private:
  std::filesystem::path dir_;
  std::optional<host_updates::testing::StandInProcess> process_;
  int port_ = 0;
};

}  // namespace host_crash::testing
