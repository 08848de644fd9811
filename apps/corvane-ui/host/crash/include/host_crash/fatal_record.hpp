#pragma once
// The record a fatal signal leaves behind, and the event the next start makes of it.
//
// The record is text, one "key value" line each, written at the fault without allocating:
//   corvane-fatal 1
//   signal <decimal>  code <decimal>  address <hex>  pc <hex>
//   thread <decimal>  name <thread name>  time <seconds, decimal>
//   build <hex build id>  exe <program path>
//   frame <hex>          (innermost first, one line each)
//   map <a /proc/self/maps line of an executable mapping>
//   end

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crash_event.hpp"

namespace host_crash {

inline constexpr std::string_view kFatalRecordHeader = "corvane-fatal 1";
inline constexpr std::size_t kMaxRecordFrames = 128;
inline constexpr std::size_t kMaxRecordMappings = 1024;

struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t offset = 0;  // in the mapped file
  std::string path;
  friend bool operator==(const Mapping&, const Mapping&) = default;
};

struct FatalRecord {
  int signal = 0;
  int code = 0;
  std::uint64_t address = 0;
  std::uint64_t pc = 0;
  std::uint64_t thread = 0;
  std::string thread_name;
  std::int64_t time = 0;
  std::string build_id;
  std::string exe;
  std::vector<std::uint64_t> frames;
  std::vector<Mapping> maps;
  friend bool operator==(const FatalRecord&, const FatalRecord&) = default;
};

// The record, or none when the text is not a complete one.
std::optional<FatalRecord> read_fatal_record(std::string_view text);

// One line of /proc/self/maps as a mapping, when it is executable.
std::optional<Mapping> read_executable_mapping(std::string_view line);

// "SIGSEGV" and the like; "signal <n>" for others.
std::string signal_name(int signal);

// The fixed failure text of a signal's cause, when it has one.
std::optional<std::string> signal_failure_text(int signal, int code);

// The mechanism of a failure the program did not handle ("signal", "terminate").
platform::crash::Mechanism unhandled_mechanism(std::string type);

// The function of our own program holding `address` (a run-time address in `mapping`).
using NameOwnFrame = std::function<std::optional<std::string>(const Mapping& mapping, std::uint64_t address)>;

// Frames for run-time addresses, innermost first in, outermost first out. A frame in the
// program `program` is named by `name` when given; any other is its file's base name and the
// offset in that file.
std::vector<platform::crash::Frame> native_frames(std::span<const std::uint64_t> addresses,
                                                  std::span<const Mapping> maps, std::string_view program,
                                                  const NameOwnFrame& name);

// The event of a record: the signal's name as its type, the frames from the faulting
// instruction outward, the crashed thread. `name` is used only when the record's build id is
// `build_id`, that is, when the program on disk is the one that crashed.
platform::crash::Event fatal_event(const FatalRecord& record, std::string_view build_id, const NameOwnFrame& name);

}  // namespace host_crash
