#pragma once
// The theme of every window of the application at once.

namespace shell {

class App;

enum class AppTheme { System, Light, Dark };

// Light and dark are set as the toolkit's dark-theme preference; System follows the desktop's
// colour-scheme preference (the settings portal's, live, where the desktop offers one; else what
// the toolkit had at start-up). Any thread; applied on the main thread.
void set_app_theme(App& app, AppTheme theme);

// Whether the windows now prefer the dark variant.
bool app_prefers_dark(App& app);

}  // namespace shell
