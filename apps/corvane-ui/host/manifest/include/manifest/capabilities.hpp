#pragma once
// Which shell and plug-in operations the program's pages may call, from which windows and
// within which URL scopes.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace manifest {

// A scope value: JSON-like; here always {"url": pattern}.
using ScopeValue = nlohmann::json;

struct LocalContext {};
struct RemoteContext {
  std::string url_pattern;
};
using EntryContext = std::variant<LocalContext, RemoteContext>;

struct CapabilityEntry {
  EntryContext context;
  std::vector<std::string> window_patterns;  // globs over the calling window's label
  std::vector<std::string> webview_patterns;  // globs over the calling web view's label
  std::optional<std::uint64_t> scope_key;
};

struct CapabilityScope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

struct CapabilityTable {
  std::map<std::string, std::vector<CapabilityEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<CapabilityEntry>, std::less<>> denied;
  std::map<std::uint64_t, CapabilityScope> command_scopes;
  std::map<std::string, CapabilityScope, std::less<>> global_scopes;
  bool checks_own_commands = false;
};

// Hosts the HTTP plug-in may reach (build settings, equal to the page clients' bases).
struct ServiceHosts {
  std::string cloud;
  std::string back_office;
};

ServiceHosts configured_service_hosts();

// The program's table: the same grants for "main" and "typing-speed-widget", local pages only.
CapabilityTable build_capability_table(const ServiceHosts& hosts = configured_service_hosts());

// Who calls: the window and web view labels and where the calling page came from.
struct CallOrigin {
  std::string_view window_label;
  std::string_view webview_label;
  bool local_page = true;       // a page of the embedded user interface
  std::string_view remote_url;  // the page's URL when it is not local
};

// What an admitted call may act on; `own_command` marks a call the table does not govern.
struct Admission {
  bool own_command = false;
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

// "Command " + key + " not allowed by ACL" for a refused call.
std::expected<Admission, std::string> check_call(const CapabilityTable& table,
                                                 std::string_view key,
                                                 const CallOrigin& origin);

// The opener: every allow/deny value's "url" is a glob over the whole URL text, and a URL with
// white space or a control character is refused. Answers the URL to hand to the opener: a
// mailto link keeps only its addresses and its subject, body, cc and bcc fields.
// Refusal: "Not allowed to open url " + url.
std::expected<std::string, std::string> check_opener_url(const Admission& admission,
                                                         std::string_view url);

// The HTTP plug-in: every "url" is a URL pattern (same scheme and host, default port, path
// glob, any query and fragment). Refusal: "url not allowed on the configured scope: " + url.
std::expected<void, std::string> check_http_url(const Admission& admission,
                                                std::string_view url);

// Glob over the whole text; "*" is any run of characters, "/" included.
bool glob_match(std::string_view pattern, std::string_view text);

// One URL against one URL pattern such as "https://host/*".
bool url_pattern_match(std::string_view pattern, std::string_view url);

}  // namespace manifest
