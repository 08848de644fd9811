// Arbitrary bytes as a stream of frames: reading must never crash, never hand back more
// than the limits allow, and every text it returns must frame and read back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/framing.hpp"
#include "protocol/utf8.hpp"

using namespace protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  MemoryReader reader(input);
  while (true) {
    const std::size_t before = reader.remaining();
    const auto outcome = framing::read_frame(reader);
    if (!outcome || !*outcome) break;
    const std::string& text = **outcome;
    if (text.size() > framing::MAX_FRAME_BYTES) std::abort();
    if (text.size() > before) std::abort();
    if (before - reader.remaining() > framing::MAX_HEADER_BYTES + text.size()) std::abort();
    if (utf8::validate(text)) std::abort();

    StringWriter writer;
    if (!framing::write_frame(writer, text)) std::abort();
    MemoryReader again(writer.bytes());
    const auto round_trip = framing::read_frame(again);
    if (!round_trip || !*round_trip || **round_trip != text || again.remaining() != 0) {
      std::abort();
    }
  }
  return 0;
}
