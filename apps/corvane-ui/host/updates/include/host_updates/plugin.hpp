#pragma once
// The "updater" plug-in: holds the build's updater settings for the update commands. Its own
// page operations are not offered (the capability table admits none of them).

#include "host_updates/updater.hpp"
#include "shell/plugin.hpp"

namespace host_updates {

class UpdaterPlugin final : public shell::Plugin {
 public:
  explicit UpdaterPlugin(UpdaterConfig config) : config_(std::move(config)) {}
  std::string_view name() const override { return "updater"; }
  // Places the settings in the application's managed state.
  std::expected<void, std::string> initialize(shell::App& app) override;
  void invoke(shell::App& app, shell::PluginCall call) override;

 private:
  UpdaterConfig config_;
};

}  // namespace host_updates
