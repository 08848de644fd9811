/*
 * Shares the updater configuration through the app's managed state and rejects every call made to
 * the plugin as not available.
 */
#include "host_updates/plugin.hpp"

#include "shell/app.hpp"

namespace host_updates {

std::expected<void, std::string> UpdaterPlugin::initialize(shell::App& app) {
  app.state().manage(config_);
  return {};
}

void UpdaterPlugin::invoke(shell::App&, shell::PluginCall call) {
  call.responder.reject(shell::plugin_not_available(name()));
}

}  // namespace host_updates
