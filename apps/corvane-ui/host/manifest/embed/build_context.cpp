/*
 * Builds the program's context from the embedded interface files and window icon, filling it
 * through create_context_on_thread.
 */
#include "manifest/embedded.hpp"

namespace manifest::embedded {

GeneratedContext build_context() {
  UiAssetRecord record = ui_asset_record();
  std::span<const std::uint8_t> icon = window_icon_png();
  return create_context_on_thread(
      [&](GeneratedContext& slot) { generate_context(slot, record, icon); });
}

}  // namespace manifest::embedded
