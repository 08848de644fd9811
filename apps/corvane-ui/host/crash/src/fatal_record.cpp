/*
 * Turns the text record a crashed process left behind into an event that can be reported.
 * read_fatal_record checks the header and the closing line, then hands each line between them to
 * set, where one bad line rejects the whole record. fatal_event takes the parsed record, drops the
 * signal handler's own frames and has native_frames describe the remaining addresses through the
 * recorded mappings. Function names come from a lookup the caller supplies, used only when the
 * record's build id equals the given one.
 */
#include "host_crash/fatal_record.hpp"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace host_crash {
namespace {

// Succeeds only if the whole text is one number that fits T. from_chars takes no leading space,
// plus sign or base prefix, so "0x1f" in base 16 stops at the x and gives nullopt, as do "12 " and
// an overflow.
template <class T>
std::optional<T> number(std::string_view text, int base) {
  T value{};
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc{} || at != end) return std::nullopt;
  return value;
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts the next space-separated field off the front of rest, treating a run of spaces as one
// separator. When only spaces are left, both the result and rest become empty.
std::string_view next_field(std::string_view& rest) {
  const auto start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return rest = {};
  rest.remove_prefix(start);
  const auto end = std::min(rest.find(' '), rest.size());
  const auto field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

// False means an unknown key or a bad value. A repeated key overwrites the earlier value, except
// frame and map, which append.
bool set(FatalRecord& record, std::string_view key, std::string_view value) {
  if (key == "signal") return (record.signal = number<int>(value, 10).value_or(0)) > 0;
  if (key == "code") {
    const auto code = number<int>(value, 10);
    if (code) record.code = *code;
    return code.has_value();
  }
  auto hex_into = [&](std::uint64_t& out) {
    const auto parsed = number<std::uint64_t>(value, 16);
    if (parsed) out = *parsed;
    return parsed.has_value();
  };
  if (key == "address") return hex_into(record.address);
  if (key == "pc") return hex_into(record.pc);
  if (key == "thread") {
    const auto id = number<std::uint64_t>(value, 10);
    if (id) record.thread = *id;
    return id.has_value();
  }
  if (key == "name") return record.thread_name = value, true;
  if (key == "time") {
    const auto time = number<std::int64_t>(value, 10);
    if (time) record.time = *time;
    return time.has_value() && *time >= 0;
  }
  // An empty value passes all_of and is accepted; fatal_event then treats the build as unknown.
  if (key == "build")
    return std::ranges::all_of(value, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
           (record.build_id = value, true);
  if (key == "exe") return record.exe = value, true;
  if (key == "frame") {
    const auto frame = number<std::uint64_t>(value, 16);
    // A record with too many frames is refused outright, not cut short.
    if (!frame || record.frames.size() >= kMaxRecordFrames) return false;
    record.frames.push_back(*frame);
    return true;
  }
  if (key == "map") {
    auto mapping = read_executable_mapping(value);
    if (!mapping || record.maps.size() >= kMaxRecordMappings) return false;
    record.maps.push_back(std::move(*mapping));
    return true;
  }
  return false;
}

}  // namespace

// Reads a line laid out as in /proc/self/maps: "1000-3000 r-xp 00000400 08:01 77 /opt/my app"
// gives start 0x1000, end 0x3000, offset 0x400 and the path. Mappings without execute permission
// give nullopt.
std::optional<Mapping> read_executable_mapping(std::string_view line) {
  auto rest = line;
  const auto range = next_field(rest);
  const auto perms = next_field(rest);
  const auto offset = next_field(rest);
  next_field(rest);  // device
  if (next_field(rest).empty() || perms.size() != 4 || perms[2] != 'x') return std::nullopt;  // inode
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto start = number<std::uint64_t>(range.substr(0, dash), 16);
  const auto end = number<std::uint64_t>(range.substr(dash + 1), 16);
  const auto at = number<std::uint64_t>(offset, 16);
  if (!start || !end || !at || *end <= *start) return std::nullopt;
  // The path is the untouched rest of the line, so spaces inside it survive; an anonymous mapping
  // gets an empty path.
  const auto path_start = rest.find_first_not_of(' ');
  return Mapping{*start, *end, *at, std::string(path_start == std::string_view::npos ? "" : rest.substr(path_start))};
}

std::optional<FatalRecord> read_fatal_record(std::string_view text) {
  if (!text.starts_with(kFatalRecordHeader) || !text.ends_with("\nend\n")) return std::nullopt;
  text.remove_prefix(kFatalRecordHeader.size());
  // The newline before "end" stays in the text, so the last line is terminated too and the search
  // for a newline in the loop finds one each time.
  text.remove_suffix(std::string_view("end\n").size());
  if (!text.starts_with('\n')) return std::nullopt;
  text.remove_prefix(1);
  FatalRecord record;
  bool has_signal = false, has_time = false;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const auto line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    // Only the first space separates key from value, so values such as paths may contain spaces.
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto key = line.substr(0, space);
    if (!set(record, key, line.substr(space + 1))) return std::nullopt;
    has_signal |= key == "signal";
    has_time |= key == "time";
  }
  // Signal and time are required; other keys may be absent and leave their fields at the defaults.
  if (!has_signal || !has_time) return std::nullopt;
  return record;
}

std::string signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal " + std::to_string(signal);
  }
}

std::optional<std::string> signal_failure_text(int signal, int code) {
  if (signal == SIGFPE && code == FPE_INTDIV) return "attempt to divide by zero";
  return std::nullopt;
}

platform::crash::Mechanism unhandled_mechanism(std::string type) {
  platform::crash::Mechanism mechanism;
  mechanism.type = std::move(type);
  mechanism.handled = false;
  return mechanism;
}

// Expects addresses innermost first and returns frames outermost first: {a, b, c} becomes c, b, a.
// Index 0 must be the faulting instruction, because it alone is looked up without stepping back
// one byte.
std::vector<platform::crash::Frame> native_frames(std::span<const std::uint64_t> addresses,
                                                  std::span<const Mapping> maps, std::string_view program,
                                                  const NameOwnFrame& name) {
  std::vector<platform::crash::Frame> frames;
  for (std::size_t i = addresses.size(); i-- > 0;) {
    const auto address = addresses[i];
    platform::crash::Frame frame;
    frame.instruction_addr = hex(address);
    const auto in = std::ranges::find_if(maps, [&](const Mapping& m) { return address >= m.start && address < m.end; });
    if (in != maps.end()) {
      const auto file = base_name(in->path);
      if (!file.empty()) frame.package = std::string(file);
      // A return address is one past its call; the call is what belongs to the caller.
      const auto lookup = i == 0 ? address : address - 1;
      if (name && !in->path.empty() && in->path == program) frame.function = name(*in, lookup);
      // The fallback is the offset in the file, which doesn't depend on where it was loaded:
      // address 0x7234 in a mapping at 0x7000 with offset 0x2000 gives "+0x2234".
      if (!frame.function) frame.function = std::string(file.empty() ? "?" : file) + "+" + hex(address - in->start + in->offset);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

platform::crash::Event fatal_event(const FatalRecord& record, std::string_view build_id, const NameOwnFrame& name) {
  // The frames before the faulting instruction belong to the signal handler.
  std::vector<std::uint64_t> addresses(record.frames.begin(), record.frames.end());
  // With frames {handler, trampoline, pc, caller} the first two go. If unwinding never met pc, it
  // is put in front, so that index 0 is still the faulting instruction.
  const auto fault = std::ranges::find(addresses, record.pc);
  if (fault != addresses.end()) addresses.erase(addresses.begin(), fault);
  else if (record.pc != 0) addresses.insert(addresses.begin(), record.pc);

  // The addresses belong to the build that crashed, and another build has other functions at the
  // same offsets. An empty lookup makes native_frames fall back to file and offset.
  const bool same_build = !record.build_id.empty() && record.build_id == build_id;
  platform::crash::Event event;
  event.level = "fatal";
  event.timestamp = static_cast<double>(record.time);
  platform::crash::Exception exception;
  exception.type = signal_name(record.signal);
  exception.value = signal_failure_text(record.signal, record.code);
  exception.mechanism = unhandled_mechanism("signal");
  exception.stacktrace = platform::crash::Stacktrace{native_frames(addresses, record.maps, record.exe, same_build ? name : NameOwnFrame{})};
  event.exceptions.push_back(std::move(exception));
  platform::crash::Thread thread;
  thread.id = record.thread;
  if (!record.thread_name.empty()) thread.name = record.thread_name;
  thread.crashed = true;
  event.threads.push_back(std::move(thread));
  return event;
}

}  // namespace host_crash
