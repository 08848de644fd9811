/*
 * Supplies the fallback answers for plug-in calls: the base invoke rejects the operation as a
 * command not found, and UnavailablePlugin rejects every call as not available in this build.
 */
#include "shell/plugin.hpp"

namespace shell {

void Plugin::invoke(App&, PluginCall call) {
  call.responder.reject(command_not_found("plugin:" + std::string(name()) + "|" + call.operation));
}

void UnavailablePlugin::invoke(App&, PluginCall call) {
  call.responder.reject(plugin_not_available(name_));
}

std::string plugin_not_available(std::string_view plugin) {
  return "the " + std::string(plugin) + " plug-in is not available in this build yet";
}

}  // namespace shell
