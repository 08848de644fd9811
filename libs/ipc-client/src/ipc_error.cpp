/*
 * Renders an `IpcError` as one line of text by visiting its variant.
 */
#include "ipc_client/ipc_error.hpp"

namespace ipc_client {

// The visitor has no catch-all, so a new alternative in `kind` does not compile until it gets its
// own text. A `Daemon` error with code 5 and message "busy" reads "daemon returned error: 5 busy".
std::string IpcError::text() const {
  struct Visitor {
    std::string operator()(const Io& e) const { return "io: " + e.error.message; }
    std::string operator()(const Json& e) const { return "json: " + e.message; }
    std::string operator()(const Daemon& e) const {
      return "daemon returned error: " + std::to_string(e.code) + " " + e.message;
    }
    std::string operator()(const Incompatible& e) const {
      return "client version " + e.client_version + " is incompatible with daemon (supports " +
             e.lowest + "..=" + e.highest + "); restart Corvane to apply update";
    }
    std::string operator()(const Unexpected& e) const { return "unexpected: " + e.message; }
  };
  return std::visit(Visitor{}, kind);
}

}  // namespace ipc_client
