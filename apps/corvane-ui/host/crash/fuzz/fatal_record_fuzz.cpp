// Any file content as a fatal-signal record: the reader never crashes, and what it accepts makes
// an event with the signal's name and no more frames than the record holds (and the fault).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host_crash/fatal_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = host_crash::read_fatal_record(text);
  if (!record) return 0;
  if (record->frames.size() > host_crash::kMaxRecordFrames || record->maps.size() > host_crash::kMaxRecordMappings)
    std::abort();
  const auto event = host_crash::fatal_event(*record, record->build_id, [](const host_crash::Mapping&, std::uint64_t) {
    return std::optional<std::string>("f");
  });
  if (event.exceptions.size() != 1 || event.exceptions[0].type != host_crash::signal_name(record->signal) ||
      event.exceptions[0].stacktrace->frames.size() > record->frames.size() + 1)
    std::abort();
  return 0;
}
