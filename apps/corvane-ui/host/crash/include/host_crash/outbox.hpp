#pragma once
// The events waiting to be sent: one file per event in "<cache>/crash-reports/outbox" (folder
// 0700, files 0600), oldest first. Each file holds the event exactly as it will be sent, already
// past the consent gate and the scrubber.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host_crash {

inline constexpr std::size_t kMaxOutboxEntries = 20;

// The body of an entry when it reads as one event, else none (the entry is then removed).
std::optional<std::string> read_outbox_entry(std::string_view text);

class Outbox {
 public:
  explicit Outbox(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Keeps the body under a name that sorts after every earlier one; the oldest entries make
  // room when there are already `kMaxOutboxEntries`.
  std::expected<void, std::string> put(std::string_view event_id, std::string_view body);
  // The entries, oldest first.
  std::vector<std::filesystem::path> entries() const;
  void remove(const std::filesystem::path& entry) const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace host_crash
