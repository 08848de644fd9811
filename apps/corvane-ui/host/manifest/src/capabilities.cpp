/*
 * Decides which plug-in operations a page may call and which URLs those calls may use.
 * build_capability_table turns the constant lists into a table; check_call matches a call's origin
 * against the table's entries and returns an Admission with the scopes joined together.
 * check_opener_url and check_http_url then test one URL against that Admission, so they need the
 * result of check_call for the same call. An Admission with an empty allow list refuses every URL.
 */
#include "manifest/capabilities.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <boost/url/parse.hpp>

#include "platform/ascii.hpp"
#include "platform/utf8.hpp"
#include "text.hpp"

#ifndef CORVANE_CLOUD_HOST
#define CORVANE_CLOUD_HOST "api.sendrel.com"
#endif
#ifndef CORVANE_BACK_OFFICE_HOST
#define CORVANE_BACK_OFFICE_HOST "api.ledgerhall.com"
#endif

namespace manifest {
namespace {

// One row of kSpecial, which build_capability_table expands into entries. {"opener", "open_url",
// 1, 1} gives one unscoped entry followed by one with scope key 1, while {"http", "fetch", 0, 2}
// gives a single entry with scope key 2.
struct Grant {
  std::string_view plugin;
  std::string_view operation;
  int entries = 1;                       // identical unscoped entries
  std::optional<std::uint64_t> scoped;   // one more entry with this scope key
};

// These names are the part of a key after "|", and the lookup is exact: an operation missing from
// both these lists and kSpecial has no allowed entry and is refused.
constexpr std::string_view kApp[] = {"bundle_type", "identifier", "name", "register_listener",
                                     "remove_listener", "supports_multiple_windows", "version",
                                     "shell_version"};
constexpr std::string_view kClipboard[] = {"write_text"};
constexpr std::string_view kDeepLink[] = {"get_current"};
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kMenu[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
    "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
    "set_checked", "set_enabled", "set_icon", "set_text", "text"};
constexpr std::string_view kNotification[] = {
    "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
    "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
    "register_action_types", "register_listener", "remove_active", "remove_listener",
    "request_permission", "show"};
constexpr std::string_view kPath[] = {"basename", "dirname", "extname", "is_absolute",
                                      "join", "normalize", "resolve", "resolve_directory"};
constexpr std::string_view kProcess[] = {"restart"};
constexpr std::string_view kResources[] = {"close"};
constexpr std::string_view kSharekit[] = {"share_file", "share_text"};
constexpr std::string_view kTray[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
    "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
    "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
constexpr std::string_view kWebview[] = {"get_all_webviews", "internal_toggle_devtools",
                                         "webview_position", "webview_size"};
constexpr std::string_view kWindowState[] = {"filename", "restore_state", "save_window_state"};
constexpr std::string_view kWindow[] = {
    "activity_name", "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
    "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
    "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
    "primary_monitor", "scale_factor", "scene_identifier", "start_dragging", "theme", "title"};

// The span owns nothing; it views one of the arrays above, which live as long as the program.
struct PluginGrants {
  std::string_view plugin;
  std::span<const std::string_view> operations;
};

// Every operation the pages may call. The updater plug-in's operations are deliberately
// absent: a page-driven update would skip the service's safe-shutdown handshake, the
// lifecycle lock and the recovery record, so updates go through the host's own commands.
constexpr PluginGrants kPlain[] = {
    {"app", kApp},           {"clipboard-manager", kClipboard}, {"deep-link", kDeepLink},
    {"image", kImage},       {"menu", kMenu},                   {"notification", kNotification},
    {"path", kPath},         {"process", kProcess},             {"resources", kResources},
    {"sharekit", kSharekit}, {"tray", kTray},                   {"webview", kWebview},
    {"window-state", kWindowState}, {"window", kWindow},
};

// Operations with repeated or scoped entries.
constexpr Grant kSpecial[] = {
    {"event", "emit", 2, std::nullopt},
    {"event", "emit_to", 2, std::nullopt},
    {"event", "listen", 3, std::nullopt},
    {"event", "unlisten", 3, std::nullopt},
    {"http", "fetch", 0, 2},
    {"http", "fetch_cancel", 0, 3},
    {"http", "fetch_send", 0, 4},
    {"http", "fetch_read_body", 0, 5},
    {"http", "fetch_cancel_body", 0, 6},
    {"http", "clear_cookies", 0, 7},
    {"opener", "open_url", 1, 1},
    {"opener", "reveal_item_in_dir", 1, std::nullopt},
};

// Builds the table key, for example "plugin:opener|open_url". plugin_of takes the same shape apart
// again, so the two must change together.
std::string operation_key(std::string_view plugin, std::string_view operation) {
  std::string key = "plugin:";
  key += plugin;
  key += '|';
  key += operation;
  return key;
}

// The entry admits local pages only. One of its two label lists stays empty and matches nothing,
// so a call is admitted through the two labels named here.
CapabilityEntry local_entry(std::optional<std::uint64_t> scope_key) {
  return CapabilityEntry{LocalContext{}, {"main", "typing-speed-widget"}, {}, scope_key};
}

// Stores each pattern as an object with a "url" text, the shape scope_urls reads back, and leaves
// the deny list empty.
CapabilityScope url_scope(std::initializer_list<std::string> patterns) {
  CapabilityScope scope;
  for (const std::string& pattern : patterns) scope.allow.push_back(ScopeValue{{"url", pattern}});
  return scope;
}

// A value that is not an object with a text under "url" is skipped, so it takes no part in an
// allow or a deny test.
std::vector<std::string> scope_urls(const std::vector<ScopeValue>& values) {
  std::vector<std::string> urls;
  for (const ScopeValue& value : values) {
    if (value.is_object() && value.contains("url") && value["url"].is_string()) {
      urls.push_back(value["url"].get<std::string>());
    }
  }
  return urls;
}

// The page and the label must both fit. A local entry takes only local pages, a remote entry only
// other pages whose URL fits its pattern; after that, one matching window or webview pattern is
// enough.
bool entry_matches(const CapabilityEntry& entry, const CallOrigin& origin) {
  bool page_ok = std::visit(
      [&](const auto& context) {
        using T = std::decay_t<decltype(context)>;
        if constexpr (std::is_same_v<T, LocalContext>) {
          return origin.local_page;
        } else {
          return !origin.local_page && url_pattern_match(context.url_pattern, origin.remote_url);
        }
      },
      entry.context);
  if (!page_ok) return false;
  auto matches_any = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return glob_match(p, label); });
  };
  return matches_any(entry.window_patterns, origin.window_label) ||
         matches_any(entry.webview_patterns, origin.webview_label);
}

// Appends without removing duplicates. More allow values widen what a call may reach, more deny
// values narrow it, and their order does not change the outcome of the URL checks.
void add_scope(Admission& admission, const CapabilityScope& scope) {
  admission.allow.insert(admission.allow.end(), scope.allow.begin(), scope.allow.end());
  admission.deny.insert(admission.deny.end(), scope.deny.begin(), scope.deny.end());
}

// The key must start with "plugin:", which check_call tests before calling this.
// "plugin:http|fetch" yields "http"; without a "|" everything after the prefix is returned.
std::string plugin_of(std::string_view key) {
  key.remove_prefix(std::string_view("plugin:").size());
  return std::string(key.substr(0, key.find('|')));
}

}  // namespace

ServiceHosts configured_service_hosts() {
  return ServiceHosts{CORVANE_CLOUD_HOST, CORVANE_BACK_OFFICE_HOST};
}

CapabilityTable build_capability_table(const ServiceHosts& hosts) {
  CapabilityTable table;
  for (const PluginGrants& group : kPlain) {
    for (std::string_view operation : group.operations) {
      table.allowed[operation_key(group.plugin, operation)].push_back(local_entry(std::nullopt));
    }
  }
  for (const Grant& grant : kSpecial) {
    auto& entries = table.allowed[operation_key(grant.plugin, grant.operation)];
    for (int i = 0; i < grant.entries; ++i) entries.push_back(local_entry(std::nullopt));
    if (grant.scoped) entries.push_back(local_entry(grant.scoped));
  }

  // Scope key 1 belongs to "open_url" and keys 2 to 7 to the six "http" operations, so these
  // numbers must stay in step with kSpecial. check_call passes over a scope key it cannot find
  // without an error; an "http" call would then have no allow value and check_http_url would
  // refuse its URLs.
  table.command_scopes[1] = url_scope({"x-apple.systempreferences:*", "ms-settings:*"});
  for (std::uint64_t key = 2; key <= 7; ++key) {
    table.command_scopes[key] =
        url_scope({"https://" + hosts.cloud + "/*", "https://" + hosts.back_office + "/*"});
  }
  // A global scope is keyed by plug-in name and joined to each admitted call of that plug-in. A
  // local "open_url" call from the main window thus ends with six patterns: two from scope key 1
  // and these four.
  table.global_scopes["opener"] = url_scope({"mailto:*", "tel:*", "http://*", "https://*"});
  return table;
}

std::expected<Admission, std::string> check_call(const CapabilityTable& table,
                                                 std::string_view key,
                                                 const CallOrigin& origin) {
  // A command without the "plugin:" prefix is admitted here before its origin is looked at, unless
  // the table asks for such commands to be checked as well. It carries no scope.
  if (!key.starts_with("plugin:") && !table.checks_own_commands) {
    return Admission{.own_command = true, .allow = {}, .deny = {}};
  }
  auto refusal = [&] { return std::unexpected("Command " + std::string(key) + " not allowed by ACL"); };
  // Denied entries are tested first, so one that fits the origin outweighs whatever the allowed
  // entries say. A denied entry for another origin has no effect.
  if (auto denied = table.denied.find(key); denied != table.denied.end()) {
    for (const CapabilityEntry& entry : denied->second) {
      if (entry_matches(entry, origin)) return refusal();
    }
  }
  auto allowed = table.allowed.find(key);
  if (allowed == table.allowed.end()) return refusal();

  Admission admission;
  bool matched = false;
  // The loop goes on after the first match because a later entry may add a scope: the first entry
  // of "open_url" has none and the second brings scope key 1.
  for (const CapabilityEntry& entry : allowed->second) {
    if (!entry_matches(entry, origin)) continue;
    matched = true;
    if (!entry.scope_key) continue;
    if (auto scope = table.command_scopes.find(*entry.scope_key);
        scope != table.command_scopes.end())
      add_scope(admission, scope->second);
  }
  // A known operation called from a page or window that no entry covers gets the same refusal text
  // as an unknown operation.
  if (!matched) return refusal();
  if (key.starts_with("plugin:")) {
    if (auto global = table.global_scopes.find(plugin_of(key)); global != table.global_scopes.end())
      add_scope(admission, global->second);
  }
  return admission;
}

// The whole text must match, letter case included. "*" stands for a run of any length, which may
// be empty or contain "/", and every other pattern character stands for itself.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point: linear enough for URLs and labels.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. For
      // "a*c" on "abcbc", "c" first fits at index 2, but text is left over, so the star grows
      // until "c" fits at index 4. Earlier stars never need another try.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Anything left in the pattern besides stars means the text was too short. "tel:*" accepts
  // "tel:" because its star may match nothing.
  return p == pattern.size();
}

namespace {

// White space or a control character: a glob's "*" would admit them, but an opener reads them
// as the end of the URL, a second argument or a new header line.
bool has_blank_or_control(std::string_view url) {
  // The test works on code points, not bytes: 0x80 to 0x9F are control characters as code points
  // but also occur as continuation bytes within ordinary UTF-8 letters.
  for (std::size_t i = 0; i < url.size();) {
    const auto d = platform::utf8::decode(url, i);
    if (d.code_point < 0x20 || (d.code_point >= 0x7F && d.code_point <= 0x9F) ||
        platform::utf8::is_white_space(d.code_point))
      return true;
    i += d.length;
  }
  return false;
}

// The name is the text before "=", or the whole field if there is none, and its case is ignored,
// so "Subject=Hi" is kept. Percent escapes are not decoded, so a name written with one is dropped.
bool is_mail_field_kept(std::string_view field) {
  const std::string_view name = field.substr(0, field.find('='));
  for (std::string_view kept : {"subject", "body", "cc", "bcc"}) {
    if (platform::ascii::equal_ignoring_case(name, kept)) return true;
  }
  return false;
}

// A mail link keeps its addresses and the fields a message is written from; anything else
// (attach=, a path the mail program would add as an attachment) is dropped.
std::string mail_link_kept(std::string_view url) {
  const std::size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  std::string kept(url.substr(0, query));
  // The separator turns to "&" only once a field has been kept, so dropped fields leave no gap:
  // "?attach=f&subject=Hi&cc=y" becomes "?subject=Hi&cc=y". If no field is kept, the "?" goes too.
  char separator = '?';
  std::string_view fields = url.substr(query + 1);
  while (true) {
    const std::size_t end = fields.find('&');
    const std::string_view field = fields.substr(0, end);
    if (!field.empty() && is_mail_field_kept(field)) {
      kept += separator;
      kept += field;
      separator = '&';
    }
    // The last field has no "&" behind it and is handled above before the loop ends; empty fields,
    // as in "a&&b", are skipped.
    if (end == std::string_view::npos) break;
    fields.remove_prefix(end + 1);
  }
  return kept;
}

}  // namespace

// Returns the URL to open, which can be shorter than the one passed in, so the caller must use the
// result and not its own argument. Patterns are compared here with the URL as plain text, not part
// by part as in check_http_url.
std::expected<std::string, std::string> check_opener_url(const Admission& admission,
                                                         std::string_view url) {
  auto any = [&](const std::vector<ScopeValue>& values) {
    auto patterns = scope_urls(values);
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return glob_match(p, url); });
  };
  // Validity is tested first because the next test decodes the text as UTF-8. A matching deny
  // pattern wins over a matching allow pattern.
  if (!platform::utf8::is_valid(url) || has_blank_or_control(url) || any(admission.deny) ||
      !any(admission.allow)) {
    return std::unexpected("Not allowed to open url " + platform::utf8::to_valid_lossy(url));
  }
  if (platform::ascii::equal_ignoring_case(url.substr(0, 7), "mailto:")) return mail_link_kept(url);
  return std::string(url);
}

namespace {

// The result is empty for a scheme not listed, and url_pattern_match then refuses each URL of that
// scheme that names a port number.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "ftp") return "21";
  return {};
}

}  // namespace

// Compares the parsed parts one by one: equal schemes, host and path by glob, and default ports
// only. Query and fragment are not compared. A pattern or URL that is not an absolute URI matches
// nothing.
bool url_pattern_match(std::string_view pattern, std::string_view url) {
  auto want = boost::urls::parse_uri(pattern);
  auto got = boost::urls::parse_uri(url);
  if (!want || !got) return false;
  // A request URL must not carry user information: "https://cloud-host@evil/" names the
  // host "evil", and any user part is a credential the page has no business sending.
  if (got->has_userinfo() || want->has_userinfo()) return false;
  if (!got->has_authority() || !want->has_authority()) return false;
  std::string scheme = text::ascii_lower(got->scheme());
  if (scheme != text::ascii_lower(want->scheme())) return false;
  // This leaves out a URL without a host and the IPvFuture form of an address literal.
  if (got->host_type() != boost::urls::host_type::name &&
      got->host_type() != boost::urls::host_type::ipv4 &&
      got->host_type() != boost::urls::host_type::ipv6)
    return false;
  std::string host = text::ascii_lower(got->encoded_host());
  // A percent-encoded host is refused rather than decoded: no real host needs it.
  if (host.empty() || host.find('%') != std::string::npos) return false;
  if (!glob_match(text::ascii_lower(want->encoded_host()), host)) return false;
  // For https, a missing port, an empty one and ":443" pass, while ":8443" is refused. The pattern
  // cannot widen this: with a port other than the default it matches nothing.
  if (got->has_port() && got->port() != default_port(scheme) && !got->port().empty()) return false;
  if (want->has_port() && want->port() != default_port(scheme)) return false;
  std::string_view path = got->encoded_path();
  std::string normalized = path.empty() ? std::string("/") : std::string(path);
  std::string_view want_path = want->encoded_path();
  return glob_match(want_path.empty() ? std::string_view("/*") : want_path, normalized);
}

// Gives a verdict only and leaves the URL as it is. A URL that does not parse fits no pattern and
// so fails the allow test; a deny match overrides an allow match.
std::expected<void, std::string> check_http_url(const Admission& admission,
                                                std::string_view url) {
  auto any = [&](const std::vector<ScopeValue>& values) {
    auto patterns = scope_urls(values);
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return url_pattern_match(p, url); });
  };
  if (!any(admission.allow) || any(admission.deny)) {
    return std::unexpected("url not allowed on the configured scope: " + std::string(url));
  }
  return {};
}

}  // namespace manifest
