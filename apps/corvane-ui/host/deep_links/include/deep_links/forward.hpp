#pragma once
// Links reported by the deep-link plug-in (a second launch's, or ones the desktop hands over)
// reach the main window's page as "deep-link://open": the main window comes forward for every
// well-formed report, and only links of the program's own scheme travel on.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace deep_links {

inline constexpr std::string_view kScheme = "quillmoor-corvane";
inline constexpr std::string_view kOpenEvent = "deep-link://open";

// What forwarding needs of the program: its main window and its event to every window.
struct Surface {
  std::function<void()> surface_main;
  std::function<std::expected<void, std::string>(std::string_view event,
                                                 const nlohmann::ordered_json& payload)>
      emit;
};

// The report as URLs: none when it is not a JSON array of strings that all parse as absolute
// URLs (with nothing after the array).
std::optional<std::vector<std::string>> parse_report(std::string_view payload);

// The normalised text of each link of the program's scheme, in order.
std::vector<std::string> own_links(const std::vector<std::string>& urls);

// One report of the plug-in ("deep-link://new-url"'s payload text). A malformed report is
// dropped silently: it comes from outside and nothing in it is worth a log line.
void forward_deep_links(const Surface& surface, std::string_view payload);

// The plug-in's list of links as the report text it stands for.
std::string report_text(const std::vector<std::string>& urls);

}  // namespace deep_links
