/*
 * Holds the text side of the bridge between a page and the host. bridge_script produces the script
 * that gives a page its invoke and listen functions; what the page then sends is checked by
 * read_bridge_message against the receiving window's page URL, label and nonce before it becomes a
 * BridgeInvoke. reply_text and event_script build the text for the way back. url_origin supplies
 * the origin comparison that the message check depends on.
 */
#include "shell/bridge.hpp"

#include <algorithm>
#include <cctype>

namespace shell {
namespace {

// The unsigned char parameter matters, because std::tolower is undefined for negative char values.
std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// ASCII-only JSON is a valid script literal whatever the text holds (U+2028 and U+2029 included).
template <class Json>
std::string js_literal(const Json& value) {
  // The true asks for ASCII output, and the replace handler substitutes invalid UTF-8 where dump
  // would otherwise throw.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string url_origin(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  auto scheme = url.substr(0, colon);
  if (!std::ranges::all_of(scheme, [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
      }))
    return {};
  auto rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  // Without a path, query or fragment end is npos, and substr then takes the whole rest.
  auto authority = rest.substr(0, end);
  // Credentials never belong to the origin.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  return lower(scheme) + "://" + lower(authority);
}

// The first failed check decides the error text. What the host knows about the sender is tested
// before the JSON is parsed, so a message from a foreign page is refused without its content being
// read.
std::expected<BridgeInvoke, std::string> read_bridge_message(std::string_view json,
                                                             const BridgeReceiver& receiver) {
  if (!receiver.origin || url_origin(receiver.page_url) != receiver.origin->origin())
    return std::unexpected("message from a page outside the application's origin");
  if (std::ranges::find(receiver.known_labels, receiver.window_label) == receiver.known_labels.end())
    return std::unexpected("message from an unknown window");
  // The false turns exceptions off: malformed input gives a discarded value, which the is_object
  // test refuses as well.
  auto message = nlohmann::json::parse(json, nullptr, false);
  if (!message.is_object()) return std::unexpected("message is not a JSON object");
  // Returns a pointer into message, or null when the key is absent or holds something other than a
  // string, so the checks below treat both cases alike.
  auto text = [&](const char* key) -> const std::string* {
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const auto* kind = text("kind");
  if (!kind || *kind != "invoke") return std::unexpected("message has no known kind");
  const auto* label = text("label");
  if (!label || *label != receiver.window_label)
    return std::unexpected("message names another window");
  const auto* nonce = text("nonce");
  // A receiver with an empty nonce accepts no message at all; otherwise an empty string sent by a
  // page would match it.
  if (!nonce || receiver.nonce.empty() || *nonce != receiver.nonce)
    return std::unexpected("message carries a wrong nonce");
  const auto* command = text("command");
  if (!command || command->empty()) return std::unexpected("message names no command");
  BridgeInvoke invoke{*command, nlohmann::json::object()};
  // Absent and null arguments both leave the empty object in place, so a command handler sees an
  // object either way.
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_object()) return std::unexpected("message arguments are not an object");
    invoke.args = std::move(*it);
  }
  return invoke;
}

std::string bridge_script(std::string_view window_label, std::string_view nonce,
                          const BridgeOrigin& origin) {
  // The values reach the script as one JSON literal, so quotes in a label cannot break the script
  // text. The colon is added because location.protocol includes it.
  nlohmann::json config = {{"label", window_label},
                           {"nonce", nonce},
                           {"protocol", origin.scheme + ":"},
                           {"host", origin.host},
                           {"channel", kBridgeChannel}};
  // Everything the page needs is captured here before any page script runs, so a page that
  // later replaces globals can neither read the nonce nor redirect the channel.
  return "(function(){'use strict';var c=" + js_literal(config) + R"JS(;
if (window.top !== window.self) return;
if (location.protocol !== c.protocol || location.host !== c.host) return;
var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[c.channel];
if (!h) return;
var send = h.postMessage.bind(h), parse = JSON.parse, listeners = new Map(), nextId = 1;
function invoke(command, args) {
  var sent;
  try {
    sent = send({kind: 'invoke', label: c.label, nonce: c.nonce, command: String(command),
                 args: args === undefined ? {} : args});
  } catch (e) {
    return Promise.reject(String(e && e.message || e));
  }
  return sent.then(function (raw) {
    // The host answers every call it hears; nothing comes back for one it ignored.
    if (typeof raw !== 'string') throw 'the host ignored the call of ' + String(command);
    var answer = parse(raw);
    if (answer.ok) return answer.value;
    throw answer.error;
  });
}
function listen(event, handler) {
  event = String(event);
  return invoke('plugin:event|listen', {event: event}).then(function () {
    var id = nextId++, set = listeners.get(event);
    if (!set) { set = new Map(); listeners.set(event, set); }
    set.set(id, handler);
    return function () {
      if (!set.delete(id)) return;
      invoke('plugin:event|unlisten', {event: event}).catch(function () {});
    };
  });
}
function deliver(event, payload) {
  var set = listeners.get(event);
  if (!set) return;
  Array.from(set.values()).forEach(function (handler) {
    try { handler({event: event, payload: payload}); } catch (e) { console.error(e); }
  });
}
var host = Object.freeze({windowLabel: c.label, invoke: invoke, listen: listen});
Object.defineProperty(window, '__CORVANE_HOST__', {value: host});
Object.defineProperty(window, '__CORVANE_HOST_EVENT__', {value: deliver});
})();)JS";
}

std::string event_script(std::string_view event, const nlohmann::ordered_json& payload) {
  // The guard turns the script into a no-op on a page where bridge_script did not install the
  // delivery function.
  return "window.__CORVANE_HOST_EVENT__&&window.__CORVANE_HOST_EVENT__(" +
         js_literal(nlohmann::json(event)) + "," + js_literal(payload) + ");";
}

std::string reply_text(bool ok, const nlohmann::ordered_json& value, std::string_view error) {
  // error is ignored on success and value on failure. The ordered type keeps ok as the first key.
  nlohmann::ordered_json reply = ok ? nlohmann::ordered_json{{"ok", true}, {"value", value}}
                                    : nlohmann::ordered_json{{"ok", false}, {"error", error}};
  // Non-ASCII text may stay unescaped here, since the page passes the reply to JSON.parse and does
  // not run it as script.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace shell

