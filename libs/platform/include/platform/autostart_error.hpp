#pragma once
// The error of registering the background service to start at log-on and of stopping and
// restarting it. Its text reaches the user interface as the answer of the lifecycle commands.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "platform/io_error.hpp"

namespace platform {

class AutostartError {
 public:
  // The home folder, under which the autostart folder lies, cannot be resolved.
  struct NoHomeDir {};
  // A file or folder step of the autostart failed at `path`.
  struct Io {
    std::filesystem::path path;
    IoError source;
  };
  // An external command failed; `code` is absent when it did not start, and `output` is its
  // error output or the reason it could not start.
  struct Command {
    std::string cmd;
    std::optional<std::int32_t> code;
    std::string output;
  };
  // The service's executable cannot be derived from the program's own.
  struct DaemonExecutable {
    std::string detail;
  };
  // The service still runs after a forced stop, or its exit cannot be verified.
  struct StopFailed {
    std::string detail;
  };
  using Variant = std::variant<NoHomeDir, Io, Command, DaemonExecutable, StopFailed>;

  // Made from any one variant, so that `return AutostartError::NoHomeDir{};` reads naturally.
  template <class Alternative>
    requires std::constructible_from<Variant, Alternative>
  AutostartError(Alternative alternative) : variant_(std::move(alternative)) {}

  const Variant& variant() const { return variant_; }

  // "could not resolve home directory for the current user"
  // "filesystem error at <path>: <source>"
  // "autostart command `<cmd>` failed (exit Some(<code>)|None): <output>"
  // "daemon executable not resolvable: <detail>"
  // "background service did not stop cleanly: <detail>"
  std::string text() const;

 private:
  Variant variant_;
};

}  // namespace platform
