/*
 * Runs one file dialog at a time and turns a save choice into permission for a single write.
 * `choose` records the path picked in a save dialog under the requesting window's label;
 * `write_chosen` accepts only that window's exact text, uses up the grant and hands the content to
 * the writer. One mutex guards the busy flag and the grants, and it is not held while the dialog
 * or the writer runs.
 */
#include "host_dialogs/dialogs.hpp"

#include "platform/atomic_write.hpp"
#include "platform/utf8.hpp"

namespace host_dialogs {

TextWriter atomic_text_writer() {
  return [](const std::filesystem::path& target, std::string_view text) -> std::expected<void, std::string> {
    if (auto written = platform::write_atomically(target, text); !written) return std::unexpected(written.error().text());
    return {};
  };
}

std::string not_chosen_text(std::string_view path) {
  return std::string(path) + " was not chosen in a save dialog";
}

FileDialogs::FileDialogs(Chooser chooser, TextWriter writer)
    : chooser_(std::move(chooser)), writer_(std::move(writer)) {}

std::expected<nlohmann::ordered_json, std::string> FileDialogs::choose(const DialogRequest& request) {
  {
    std::lock_guard lock(mutex_);
    if (open_) return std::unexpected(std::string(kDialogOpenText));
    open_ = true;
  }
  auto choice = chooser_(request);
  std::lock_guard lock(mutex_);
  open_ = false;
  if (!choice) return std::unexpected(std::move(choice.error()));
  if (!*choice) return nullptr;
  // The caller gets valid text for JSON, while the grant keeps the original path, so a name that
  // is not UTF-8 still reaches the right file.
  auto text = platform::utf8::to_valid_lossy((*choice)->native());
  if (request.kind == DialogKind::Save) granted_[request.window_label] = Granted{text, **choice};
  return text;
}

std::expected<void, std::string> FileDialogs::write_chosen(std::string_view window_label, std::string_view path,
                                                           std::string_view text) {
  std::filesystem::path target;
  {
    std::lock_guard lock(mutex_);
    auto it = granted_.find(window_label);
    // A mismatch returns before the erase, so a wrong path does not use up the grant.
    if (it == granted_.end() || it->second.text != path) return std::unexpected(not_chosen_text(path));
    target = std::move(it->second.target);
    granted_.erase(it);  // one write per choice, whatever its outcome
  }
  return writer_(target, text);
}

}  // namespace host_dialogs
