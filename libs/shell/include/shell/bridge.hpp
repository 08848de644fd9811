#pragma once
// The page side of the bridge is a script the shell injects at document start; its messages
// come back through one script-message channel. Only the program's own pages, in the known
// windows, carrying their window's nonce, are heard.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

// The name of the script-message channel (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kBridgeChannel = "corvane";

// "scheme://host[:port]" of an absolute URL, lower-cased; empty when `url` has none.
std::string url_origin(std::string_view url);

struct BridgeOrigin {
  std::string scheme;  // "corvane"
  std::string host;    // "localhost"
  std::string origin() const { return scheme + "://" + host; }
};

// What the receiving window knows about itself when a message arrives.
struct BridgeReceiver {
  std::string_view window_label;           // the label of the window the message came from
  std::string_view page_url;               // the URL its view shows now
  std::string_view nonce;                  // the nonce given to that window's bridge script
  std::span<const std::string> known_labels;
  const BridgeOrigin* origin = nullptr;
};

struct BridgeInvoke {
  std::string command;
  nlohmann::json args;
};

// Reads one message; an error says why it is ignored (for the log, never for the page).
std::expected<BridgeInvoke, std::string> read_bridge_message(std::string_view json,
                                                             const BridgeReceiver& receiver);

// The document-start script defining window.__CORVANE_HOST__ for one window.
std::string bridge_script(std::string_view window_label, std::string_view nonce,
                          const BridgeOrigin& origin);

// The script that delivers a host event to a page's listeners.
std::string event_script(std::string_view event, const nlohmann::ordered_json& payload);

// The JSON text a page's promise receives: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
std::string reply_text(bool ok, const nlohmann::ordered_json& value, std::string_view error);

}  // namespace shell
