/*
 * Decides what a window's WebKit view may show and carries the decision out. The decide-policy
 * signal leads to on_decide_policy, which asks navigation_for about the URL. An allowed navigation
 * is left to WebKit's default handling; any other is ignored, and if it is a web or mail link,
 * hand_over passes it to the opener plug-in, provided the capability configuration admits that
 * call.
 */
#include "navigation_policy.hpp"

#include "platform/ascii.hpp"
#include "platform/log.hpp"
#include "shell/app.hpp"
#include "shell/bridge.hpp"

namespace shell {
namespace {

constexpr std::string_view kTarget = "shell";

bool has_scheme(std::string_view url, std::string_view scheme) {
  return url.size() > scheme.size() && url[scheme.size()] == ':' &&
         platform::ascii::equal_ignoring_case(url.substr(0, scheme.size()), scheme);
}

// Runs the page's own "open_url" call on the refused link, so that it meets the same checks.
void hand_over(Window::Impl& d, std::string url) {
  App& app = *d.app;
  constexpr std::string_view kOpen = "plugin:opener|open_url";
  const CapabilityRequest request{kOpen, d.label, d.label, true};
  // Without a capability configuration there are no scopes, and the link is dropped with a
  // warning.
  auto scopes = app.config().capabilities ? app.config().capabilities->admit(request) : std::nullopt;
  Plugin* opener = app.plugin("opener");
  if (!scopes || !opener) {
    platform::log::warn(kTarget, "refused a navigation away from the program's pages");
    return;
  }
  opener->invoke(app, PluginCall{"open_url", {{"url", std::move(url)}}, d.label, std::move(*scopes),
                                 Responder([](Answer answer) {
                                   if (!answer.ok)
                                     platform::log::warn(kTarget, "a refused navigation was not opened",
                                                         {{"error", answer.error}});
                                 })});
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // A response decision carries no navigation action, so the cast below would not fit it. FALSE
  // leaves it to WebKit.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto& d = *static_cast<Window::Impl*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const auto next =
      navigation_for(url, d.app->config().origin.origin(), type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  if (next == Navigation::Allow) return FALSE;
  // Ignoring the decision stops the load, and returning TRUE below keeps WebKit's default handler
  // from deciding again.
  webkit_policy_decision_ignore(decision);
  if (next == Navigation::HandOver) hand_over(d, url);
  return TRUE;
}

}  // namespace

Navigation navigation_for(std::string_view url, std::string_view app_origin, bool new_window) {
  const bool own = url_origin(url) == app_origin ||
                   (has_scheme(url, "blob") && url_origin(url.substr(5)) == app_origin) || url == "about:blank" ||
                   url == "about:srcdoc";
  if (own && !new_window) return Navigation::Allow;
  // The program's own pages also get here when a new window is wanted, and are refused unless they
  // use one of these schemes.
  for (std::string_view scheme : {"http", "https", "mailto"})
    if (has_scheme(url, scheme)) return Navigation::HandOver;
  return Navigation::Refuse;
}

void install_navigation_policy(Window::Impl& window) {
  // The handler gets this address back with each signal, so the Impl has to outlive the
  // connection.
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
}

}  // namespace shell
