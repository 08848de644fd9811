#pragma once
// What a window may navigate to: the program's own pages stay in its windows; everything else
// a page, a clicked or dropped link or a script would open there is refused, and web and mail
// links go to the desktop's opener through the page's own opener call (capability check, scope
// check, xdg-open) instead.

#include <string_view>

#include "window_impl.hpp"

namespace shell {

enum class Navigation { Allow, Refuse, HandOver };

// The decision for a URL a window's view is about to show (`new_window`: in a window of its own).
Navigation navigation_for(std::string_view url, std::string_view app_origin, bool new_window);

// Applies the decisions to the window's view.
void install_navigation_policy(Window::Impl& window);

}  // namespace shell
