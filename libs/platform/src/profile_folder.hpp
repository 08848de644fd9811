#pragma once
// The user's profile folder as the operating system reports it, as raw path text.

#include <optional>
#include <string>

namespace platform::path_redaction::detail {

std::optional<std::string> profile_folder();

}  // namespace platform::path_redaction::detail
