#pragma once
// The files of the current web build and the window icon, compiled into the program.

#include <cstdint>
#include <span>

#include "manifest/assets.hpp"
#include "manifest/context.hpp"

namespace manifest::embedded {

UiAssetRecord ui_asset_record();
std::span<const std::uint8_t> window_icon_png();

// The built-in context of this build, created on its own thread.
GeneratedContext build_context();

}  // namespace manifest::embedded
