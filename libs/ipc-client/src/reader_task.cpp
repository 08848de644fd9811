#include <cstdint>
#include <variant>

#include "ipc_client/client.hpp"
#include "ipc_client/messages.hpp"
#include "log_target.hpp"
#include "platform/log.hpp"
#include "platform/strict_json.hpp"

namespace ipc_client {
namespace {

using nlohmann::json;
namespace log = platform::log;

// The integer id of a response, or none when the member makes the message neither a response
// nor a notification (a string, a boolean, a fraction, an integer past the signed 64-bit range).
std::optional<std::int64_t> integer_id(const json& id) {
  const auto decoded = decode_request_id(id);
  if (!decoded) return std::nullopt;
  if (const auto* number = std::get_if<std::int64_t>(&*decoded)) return *number;
  return std::nullopt;
}

void discard_neither(const json* id) {
  log::warn(kLogTarget, "ipc: discarding frame that is neither a response to our request nor a notification",
            {{"id", id ? id->dump(-1, ' ', false, json::error_handler_t::replace) : "null", true}});
}

void handle_response(json& message, std::int64_t id, IpcShared& shared) {
  // The result is taken out before decoding and put back after, so that it is never copied;
  // the decoder accepts any result value.
  json result;
  const auto result_member = message.find("result");
  if (result_member != message.end()) result_member->swap(result);
  auto response = decode_response(message);
  if (!response) {
    log::warn(kLogTarget, "ipc: discarding malformed response frame",
              {log::field("id", id), {"error", response.error().message}});
    // The host never sends a negative id, so no call can be waiting for one.
    if (id >= 0) cancel_pending(shared, static_cast<std::uint64_t>(id));
    return;
  }
  if (auto* slot = std::get_if<json>(&response->outcome)) *slot = std::move(result);
  if (!complete_pending(shared, id, std::move(*response))) {
    log::warn(kLogTarget, "ipc: discarding response nobody is waiting for (timed-out call?)", {log::field("id", id)});
  }
}

void handle_notification(json& message, NotificationSender& notifications) {
  std::optional<std::string> subscription;
  if (const auto it = message.find("subscription"); it != message.end() && it->is_string()) {
    subscription = it->get<std::string>();
  }
  json params;
  const auto params_member = message.find("params");
  if (params_member != message.end()) params_member->swap(params);
  auto request = decode_request(message);
  if (!request) {
    log::warn(kLogTarget, "ipc: discarding malformed notification", {{"error", request.error().message}});
    return;
  }
  notifications.push({std::move(request->method), std::move(params), std::move(subscription)});
}

// Whether arrays and objects nest deeper than the strict reader allows anywhere in the text
// (brackets inside strings do not count). A parsed value that deep would be copied and dumped
// by recursion, one stack frame per level, so such a frame is refused before it is parsed.
bool nested_too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > platform::json::max_depth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// A frame nested too deep is malformed: when its top-level id names a call, that call fails
// and no other. The id is read from a parse that drops everything below the limit.
void refuse_too_deep(std::string_view text, IpcShared& shared) {
  constexpr std::string_view kReason = "recursion limit exceeded";
  json message;
  try {
    message = json::parse(text, [](int depth, json::parse_event_t event, json&) {
      const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
      return !(opens && static_cast<std::size_t>(depth) >= platform::json::max_depth);
    });
  } catch (const json::exception&) {
  }
  std::optional<std::int64_t> id;
  if (message.is_object())
    if (const auto member = message.find("id"); member != message.end()) id = integer_id(*member);
  if (!id) {
    log::warn(kLogTarget, "ipc: discarding unparseable inbound frame", {{"error", std::string(kReason)}});
    return;
  }
  log::warn(kLogTarget, "ipc: discarding malformed response frame",
            {log::field("id", *id), {"error", std::string(kReason)}});
  if (*id >= 0) cancel_pending(shared, static_cast<std::uint64_t>(*id));
}

}  // namespace

void handle_inbound_text(std::string_view text, IpcShared& shared, NotificationSender& notifications) {
  if (nested_too_deep(text)) return refuse_too_deep(text, shared);
  json message;
  try {
    message = json::parse(text);
  } catch (const json::exception& e) {
    log::warn(kLogTarget, "ipc: discarding unparseable inbound frame", {{"error", e.what()}});
    return;
  }
  if (!message.is_object() || message.empty()) return discard_neither(nullptr);
  const auto id = message.find("id");
  if (id != message.end() && !id->is_null()) {
    const auto n = integer_id(*id);
    if (!n) return discard_neither(&*id);
    return handle_response(message, *n, shared);
  }
  if (message.contains("method")) return handle_notification(message, notifications);
  discard_neither(id != message.end() ? &*id : nullptr);
}

boost::asio::awaitable<void> reader_task(std::unique_ptr<TransportReader> reader, std::shared_ptr<IpcShared> shared,
                                         NotificationSender notifications,
                                         std::shared_ptr<std::atomic<bool>> aborted) {
  // An aborted task leaves at its next wait without a reason of its own; releasing the sender
  // ends the queue.
  while (!aborted->load()) {
    auto next = co_await reader->next_inbound_text();
    if (aborted->load()) co_return;
    if (!next || !*next) {
      fail_all_pending(*shared, next ? std::string(kDaemonClosed) : kConnectionFailedPrefix + next.error().text());
      notifications.close();
      co_return;
    }
    handle_inbound_text(**next, *shared, notifications);
  }
}

}  // namespace ipc_client
