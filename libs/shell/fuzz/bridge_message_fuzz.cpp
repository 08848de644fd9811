// Page messages: whatever a page posts, reading it neither crashes nor admits a message that
// lacks the window's label and nonce.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/bridge.hpp"
#include "shell/capability.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  static const shell::BridgeOrigin origin{"corvane", "localhost"};
  static const std::array<std::string, 2> labels{"main", "typing-speed-widget"};
  shell::BridgeReceiver receiver{"main", "corvane://localhost/index.html", "n0nce", labels, &origin};
  if (auto message = shell::read_bridge_message(text, receiver)) {
    auto parsed = nlohmann::json::parse(text);
    if (parsed["label"] != "main" || parsed["nonce"] != "n0nce" || message->command.empty() ||
        !message->args.is_object())
      __builtin_trap();
    (void)shell::parse_operation_key(message->command);
  }
  (void)shell::url_origin(text);
  return 0;
}
