#pragma once
// HTTP requests the host makes for the page, within the capability scopes: the page names a
// request ("fetch"), sends it ("fetch_send"), reads its body ("fetch_read_body") or cancels
// either ("fetch_cancel", "fetch_cancel_body"). Redirects are never followed (the page sees the
// 3xx), cookies live in one jar in memory for the life of the process, and nothing of a
// request's headers, cookies or bodies is ever logged. Headers that decide which site answers or
// how the body is framed (Host, Content-Length, Transfer-Encoding, Proxy-*, ...) are the
// transfer's own: a page that sets one is refused.
//
// Argument and answer forms:
//   fetch {clientConfig: {method, url, headers: [[name, value]...], data: null | [byte...] |
//          text, connectTimeout?: ms}} -> rid (number)
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value]...], rid}
//          (every response header in order, each Set-Cookie on its own)
//   fetch_read_body {rid} -> [byte...] (the whole body; the request is then gone)
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null
//   clear_cookies {url} -> null (drops every cookie the jar would send to the URL's host, so a
//          sign-out whose request failed leaves no live session behind)

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/plugin.hpp"
#include "shell/plugins/desktop.hpp"

namespace shell::plugins {

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{15000};
  // Test builds only: the one CA to trust instead of the system's, and "host:port:to:port"
  // rewrites that send a named host to a loopback stand-in.
  std::optional<std::string> ca_file;
  std::vector<std::string> connect_to;
};

inline constexpr std::string_view kCancelledText = "request cancelled";

using HttpAnswer = std::expected<nlohmann::ordered_json, std::string>;

// The requests of one page session; thread-safe. Transfers run on threads of their own.
class HttpClient {
 public:
  HttpClient(UrlScopeCheck check, HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpAnswer fetch(const nlohmann::json& args, const CapabilityScopes& scopes);
  // Answers `done` from the transfer's thread.
  void send(const nlohmann::json& args, std::function<void(HttpAnswer)> done);
  HttpAnswer read_body(const nlohmann::json& args);
  HttpAnswer cancel(const nlohmann::json& args);
  HttpAnswer cancel_body(const nlohmann::json& args);
  HttpAnswer clear_cookies(const nlohmann::json& args, const CapabilityScopes& scopes);
  // Stops every transfer in flight (their answers say so).
  void cancel_all();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Whether a cookie of the jar, as one line of its Netscape-format listing, goes to `host`
// (a lower-case host name).
bool cookie_goes_to_host(std::string_view jar_line, std::string_view host);

class HttpPlugin final : public Plugin {
 public:
  HttpPlugin(UrlScopeCheck check, HttpOptions options = {});
  std::string_view name() const override { return "http"; }
  void invoke(App& app, PluginCall call) override;
  void exiting(App& app) override;

 private:
  HttpClient client_;
};

}  // namespace shell::plugins
