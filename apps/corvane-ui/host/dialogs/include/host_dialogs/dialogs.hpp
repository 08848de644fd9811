#pragma once
// The page's file dialogs. Only one is open at a time across the program; each is transient for
// the window that asked. A save dialog's answer is remembered for its window, and the text write
// goes to that path alone, once: a page can never write where the user did not choose.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace host_dialogs {

enum class DialogKind { Save, OpenFile, Folder };

struct DialogRequest {
  DialogKind kind = DialogKind::Save;
  std::string title;
  std::string suggested_name;           // save dialogs only
  std::string filter_name;              // empty: no filter
  std::vector<std::string> extensions;  // without the dot: "ndjson"
  std::string window_label;             // the window the dialog belongs to
};

// The user's choice: a path, or none when the dialog was cancelled; the error is the toolkit's.
using Choice = std::expected<std::optional<std::filesystem::path>, std::string>;

// Shows one dialog and waits for its answer. Never called on the thread that runs the windows.
using Chooser = std::function<Choice(const DialogRequest&)>;

// Writes the bytes as the new whole content of the file; the error is the system's text.
using TextWriter = std::function<std::expected<void, std::string>(const std::filesystem::path&, std::string_view)>;

// The atomic whole-file write of the platform layer.
TextWriter atomic_text_writer();

inline constexpr std::string_view kDialogOpenText = "another file dialog is already open";

// "<path> was not chosen in a save dialog"
std::string not_chosen_text(std::string_view path);

class FileDialogs {
 public:
  explicit FileDialogs(Chooser chooser, TextWriter writer = atomic_text_writer());

  // Opens the dialog and answers the chosen path as text, or null when cancelled. A save
  // dialog's path becomes the one its window may write (replacing any earlier one).
  std::expected<nlohmann::ordered_json, std::string> choose(const DialogRequest& request);

  // Writes `text` unchanged to `path` when it is the path the window's last save dialog answered
  // and not written yet; anything else is refused and nothing is written.
  std::expected<void, std::string> write_chosen(std::string_view window_label, std::string_view path,
                                                std::string_view text);

 private:
  struct Granted {
    std::string text;              // the path as the page was told it
    std::filesystem::path target;  // the path as the system names it
  };

  Chooser chooser_;
  TextWriter writer_;
  std::mutex mutex_;
  bool open_ = false;
  std::map<std::string, Granted, std::less<>> granted_;
};

}  // namespace host_dialogs
