/*
 * Turns an AutostartError into the sentence shown to people. text() visits the variant held by the
 * error, and the lambda matching the stored alternative builds the string from that alternative's
 * own fields.
 */
#include "platform/autostart_error.hpp"

#include "platform/utf8.hpp"

namespace platform {
namespace {

// Merges several lambdas into one object whose call operators overload each other, so visit picks
// by type and an alternative without a matching lambda fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::string AutostartError::text() const {
  return std::visit(
      Overloaded{
          [](const NoHomeDir&) { return std::string("could not resolve home directory for the current user"); },
          [](const Io& e) {
            return "filesystem error at " + utf8::to_valid_lossy(e.path.native()) + ": " + e.source.text();
          },
          [](const Command& e) {
            // An exit code of 3 reads "Some(3)"; a missing code reads "None".
            std::string exit = e.code ? "Some(" + std::to_string(*e.code) + ")" : "None";
            return "autostart command `" + e.cmd + "` failed (exit " + exit + "): " + e.output;
          },
          [](const DaemonExecutable& e) { return "daemon executable not resolvable: " + e.detail; },
          [](const StopFailed& e) { return "background service did not stop cleanly: " + e.detail; },
      },
      variant_);
}

}  // namespace platform
