/*
 * Turns a launch into one line of JSON and back again, checking the shape of what it reads before
 * it takes anything from it.
 */
#include <nlohmann/json.hpp>

#include "shell/plugins/single_instance.hpp"

namespace shell::plugins {

std::string encode_launch(const Launch& launch) {
  nlohmann::ordered_json message = {{"args", launch.args}, {"cwd", launch.cwd}};
  // Arguments need not be valid UTF-8: the replace handler writes U+FFFD for bad bytes, where the
  // default would throw. Newlines inside strings are escaped, so the one added here ends the
  // message.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::expected<Launch, std::string> decode_launch(std::string_view message) {
  if (message.ends_with('\n')) message.remove_suffix(1);
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object()) return std::unexpected("hand-over is not a JSON object");
  auto args = parsed.find("args");
  auto cwd = parsed.find("cwd");
  if (args == parsed.end() || !args->is_array())
    return std::unexpected("hand-over has no argument list");
  if (cwd == parsed.end() || !cwd->is_string())
    return std::unexpected("hand-over has no working directory");
  Launch launch{{}, cwd->get<std::string>()};
  for (const auto& a : *args) {
    if (!a.is_string()) return std::unexpected("hand-over argument is not a text");
    launch.args.push_back(a.get<std::string>());
  }
  return launch;
}

}  // namespace shell::plugins
