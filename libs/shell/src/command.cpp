#include "shell/command.hpp"

namespace shell {

Responder::Responder(Sink sink) : state_(std::make_unique<State>(State{std::move(sink)})) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (state_ && !state_->done) answer({false, nullptr, "command was dropped without an answer"});
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() {
  if (state_ && !state_->done) answer({false, nullptr, "command was dropped without an answer"});
}

void Responder::resolve(nlohmann::ordered_json value) { answer({true, std::move(value), {}}); }

void Responder::reject(std::string error) { answer({false, nullptr, std::move(error)}); }

void Responder::answer(Answer a) {
  if (!state_ || state_->done) return;
  state_->done = true;
  if (state_->sink) state_->sink(std::move(a));
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace shell
