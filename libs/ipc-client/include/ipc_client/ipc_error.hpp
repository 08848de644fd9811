#pragma once
// The error of every operation of the host's service client. Its display text is what callers
// log or hand on to the user interface, so the texts are fixed.

#include <cstdint>
#include <string>
#include <variant>

#include "protocol/io.hpp"

namespace ipc_client {

struct IpcError {
  struct Io {
    protocol::IoError error;
  };
  struct Json {
    std::string message;
  };
  // The service's error object; its `data` member is deliberately not kept.
  struct Daemon {
    std::int32_t code = 0;
    std::string message;
  };
  struct Incompatible {
    std::string client_version;
    std::string lowest;
    std::string highest;
  };
  struct Unexpected {
    std::string message;
  };

  std::variant<Io, Json, Daemon, Incompatible, Unexpected> kind;

  static IpcError io(protocol::IoError error) { return {Io{std::move(error)}}; }
  static IpcError json(std::string message) { return {Json{std::move(message)}}; }
  static IpcError daemon(std::int32_t code, std::string message) {
    return {Daemon{code, std::move(message)}};
  }
  static IpcError incompatible(std::string client, std::string lowest, std::string highest) {
    return {Incompatible{std::move(client), std::move(lowest), std::move(highest)}};
  }
  static IpcError unexpected(std::string message) { return {Unexpected{std::move(message)}}; }

  template <class V>
  const V* as() const {
    return std::get_if<V>(&kind);
  }

  // "io: ...", "json: ...", "daemon returned error: <code> <message>", the incompatibility
  // sentence, or "unexpected: ...".
  std::string text() const;
};

// Texts carried by IpcError::Unexpected and stored as close reasons.
inline constexpr const char* kCallTimedOut = "call timed out";
inline constexpr const char* kDaemonClosed = "daemon closed";
inline constexpr const char* kConnectionClosed = "connection closed";
inline constexpr const char* kConnectionFailedPrefix = "daemon connection failed: ";

}  // namespace ipc_client
