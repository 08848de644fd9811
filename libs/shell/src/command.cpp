/*
 * Carries a command's answer to its sink and words the common error texts. resolve and reject both
 * go through Responder::answer, which lets one answer pass and ignores the rest. A Responder that
 * is destroyed or overwritten while still unanswered sends an error, so the caller is not left
 * waiting.
 */
#include "shell/command.hpp"

namespace shell {

Responder::Responder(Sink sink) : state_(std::make_unique<State>(State{std::move(sink)})) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The answer still owed by the old state goes out before that state is replaced.
    if (state_ && !state_->done) answer({false, nullptr, "command was dropped without an answer"});
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() {
  // Once its state has been moved away, state_ is null and the destructor sends nothing.
  if (state_ && !state_->done) answer({false, nullptr, "command was dropped without an answer"});
}

void Responder::resolve(nlohmann::ordered_json value) { answer({true, std::move(value), {}}); }

void Responder::reject(std::string error) { answer({false, nullptr, std::move(error)}); }

void Responder::answer(Answer a) {
  if (!state_ || state_->done) return;
  // Set before the sink runs, so a sink that leads back to this object cannot cause a second
  // answer.
  state_->done = true;
  if (state_->sink) state_->sink(std::move(a));
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string invalid_type_text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "invalid type: null";
    case nlohmann::json::value_t::boolean:
      return std::string("invalid type: boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "invalid type: integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "invalid type: floating point `" + value.dump() + "`";
    // dump adds the quotes and escapes itself, which is why no backticks are put around the text.
    case nlohmann::json::value_t::string: return "invalid type: string " + value.dump();
    case nlohmann::json::value_t::array: return "invalid type: sequence";
    // Objects end up here, together with the library's binary and discarded kinds.
    default: return "invalid type: map";
  }
}

}  // namespace shell
