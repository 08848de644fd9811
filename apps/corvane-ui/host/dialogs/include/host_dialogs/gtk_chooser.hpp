#pragma once
// The toolkit's native file chooser (a desktop portal where the session offers one, else GTK's
// own dialog), run on the windows' thread for a caller on another thread.

#include "host_dialogs/dialogs.hpp"
#include "shell/app.hpp"

namespace host_dialogs {

// The chooser of the program's windows; waiting ends with an error when the program exits.
Chooser gtk_chooser(shell::App& app);

}  // namespace host_dialogs
