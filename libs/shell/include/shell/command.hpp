#pragma once
// A page's call of the host and its one-shot answer.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

struct Answer {
  bool ok = true;
  nlohmann::ordered_json value;  // the result when ok (members keep their order)
  std::string error;     // the rejection text otherwise
};

// Answers a call exactly once, from any thread. A responder dropped without an answer rejects
// the call, so a page's promise never hangs on a forgotten path.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  Responder() = default;
  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(nlohmann::ordered_json value);
  void reject(std::string error);
  bool answered() const { return !state_ || state_->done; }

 private:
  void answer(Answer a);
  struct State {
    Sink sink;
    bool done = false;
  };
  std::unique_ptr<State> state_;
};

struct CommandCall {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  Responder responder;
};

// The program's own commands: answers true when it took the call (and with it the responder),
// false when the name is not one of its commands.
using CommandHandler = std::function<bool(CommandCall&)>;

// The shell's text for a call that nobody handles.
std::string command_not_found(std::string_view command);

// The texts of a command's argument reader, for every command that reads its own arguments.
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);
// How the reader names a value of the wrong kind: "invalid type: integer `5`", ...
std::string invalid_type_text(const nlohmann::json& value);

}  // namespace shell
