/*
 * Checks the crash record from its text form to the event built from it, and the lookup of
 * function names in the running program. One sample record feeds the parsing, refusal and event
 * tests: the first reads it back, the second spoils it one detail at a time, the third turns it
 * into an event. The last test works on the test program itself, through its own memory map and
 * executable, so it depends on how that program was built and on /proc.
 */
#include "host_crash/fatal_record.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host_crash/program_symbols.hpp"

namespace host_crash {
namespace {

// The addresses are chosen to be worked out by hand. Frames three and four lie in the program's
// mapping, the others in libc's. The third equals pc, which marks where the fault happened; the
// two before it stand for the signal handler. The program's mapping has file offset 0x1000, so a
// file offset differs from the distance to the mapping's start.
const std::string kRecord =
    "corvane-fatal 1\n"
    "signal 8\ncode 1\naddress 55d0a0001234\npc 55d0a0001234\nthread 4242\nname writer\ntime 1734600000\n"
    "build 0a1b2c\nexe /home/alice/bin/corvane\n"
    "frame 7f0000001000\nframe 7f0000002000\nframe 55d0a0001234\nframe 55d0a0002000\nframe 7f0000003000\n"
    "map 55d0a0000000-55d0a0010000 r-xp 00001000 08:01 1234    /home/alice/bin/corvane\n"
    "map 7f0000000000-7f0000100000 r-xp 00000000 08:01 99 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "end\n";

TEST(FatalRecord, ReadsEveryField) {
  // ASSERT rather than EXPECT, because the lines below dereference the record.
  const auto record = read_fatal_record(kRecord);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->signal, SIGFPE);
  EXPECT_EQ(record->code, FPE_INTDIV);
  EXPECT_EQ(record->pc, 0x55d0a0001234u);
  EXPECT_EQ(record->thread, 4242u);
  EXPECT_EQ(record->thread_name, "writer");
  EXPECT_EQ(record->time, 1734600000);
  EXPECT_EQ(record->build_id, "0a1b2c");
  EXPECT_EQ(record->exe, "/home/alice/bin/corvane");
  EXPECT_EQ(record->frames.size(), 5u);
  ASSERT_EQ(record->maps.size(), 2u);
  // Numbers are read as hexadecimal without a prefix, and the path starts after the padding
  // spaces.
  EXPECT_EQ(record->maps[0], (Mapping{0x55d0a0000000, 0x55d0a0010000, 0x1000, "/home/alice/bin/corvane"}));
}

TEST(FatalRecord, RefusesWhatIsNotAWholeRecord) {
  // Changes the first match only. The searched text must occur in the record: otherwise find gives
  // npos and replace throws, so a case that no longer matches the sample fails instead of testing
  // an unchanged record.
  const auto replaced = [](std::string from, std::string_view what, std::string_view with) {
    from.replace(from.find(what), what.size(), with);
    return from;
  };
  // Each entry differs from the good record in one respect, so a refusal can be put down to that
  // respect alone. The cut takes four characters, exactly the closing "end" line.
  for (const std::string& text : {
           std::string(),
           kRecord.substr(0, kRecord.size() - 4),                    // cut before its end
           replaced(kRecord, "corvane-fatal 1", "corvane-fatal 2"),  // another format
           replaced(kRecord, "signal 8\n", ""),                      // no signal
           replaced(kRecord, "time 1734600000\n", ""),               // no time
           replaced(kRecord, "signal 8", "signal x"),
           replaced(kRecord, "signal 8", "signal 0"),
           replaced(kRecord, "time 1734600000", "time -1"),
           replaced(kRecord, "frame 7f0000001000", "frame 0x7f0000001000"),
           replaced(kRecord, "build 0a1b2c", "build 0A1B2C"),
           replaced(kRecord, "name writer\n", "name writer\n\n"),    // an empty line
           replaced(kRecord, "name writer", "colour red"),           // an unknown key
           replaced(kRecord, "r-xp 00001000", "rw-p 00001000"),      // a mapping that runs nothing
           replaced(kRecord, "55d0a0000000-55d0a0010000", "55d0a0010000-55d0a0000000"),
       })
    EXPECT_FALSE(read_fatal_record(text)) << text;
  // The loop's <= adds kMaxRecordFrames + 1 frames, one more than a record may hold.
  std::string many = "corvane-fatal 1\nsignal 11\ntime 1\n";
  for (std::size_t i = 0; i <= kMaxRecordFrames; ++i) many += "frame 1\n";
  EXPECT_FALSE(read_fatal_record(many + "end\n"));
}

TEST(FatalRecord, EventStartsAtTheFaultAndNamesOwnFramesOnlyForTheSameBuild) {
  const auto record = *read_fatal_record(kRecord);
  // Answers "main" only for 0x55d0a0002000 - 1. A caller's frame holds a return address, which may
  // already belong to the next function, so it must be looked up one byte earlier; the faulting pc
  // must be looked up as it is. Any other address gives "other" and fails the checks below.
  const NameOwnFrame name = [](const Mapping&, std::uint64_t address) -> std::optional<std::string> {
    return address == 0x55d0a0001234 ? "divide" : address == 0x55d0a0002000 - 1 ? "main" : "other";
  };
  const auto event = fatal_event(record, "0a1b2c", name);
  EXPECT_EQ(event.level, "fatal");
  EXPECT_EQ(event.timestamp, 1734600000.0);
  ASSERT_EQ(event.exceptions.size(), 1u);
  const auto& exception = event.exceptions[0];
  EXPECT_EQ(exception.type, "SIGFPE");
  EXPECT_EQ(exception.value, "attempt to divide by zero");
  EXPECT_EQ(exception.mechanism->type, "signal");
  EXPECT_EQ(exception.mechanism->handled, false);
  const auto& frames = exception.stacktrace->frames;
  ASSERT_EQ(frames.size(), 3u);  // the handler's two frames are gone; outermost first
  // Printed offsets keep the full address: 0x7f0000003000 - 0x7f0000000000 + file offset 0 =
  // 0x3000, without the one-byte step back.
  EXPECT_EQ(frames[0].function, "libc.so.6+0x3000");
  EXPECT_EQ(frames[0].package, "libc.so.6");
  EXPECT_EQ(frames[1].function, "main");
  EXPECT_EQ(frames[2].function, "divide");
  EXPECT_EQ(frames[2].package, "corvane");
  EXPECT_EQ(frames[2].instruction_addr, "0x55d0a0001234");
  ASSERT_EQ(event.threads.size(), 1u);
  EXPECT_EQ(event.threads[0].id, 4242u);
  EXPECT_EQ(event.threads[0].name, "writer");
  EXPECT_TRUE(event.threads[0].crashed);

  // With a different build id the symbols at hand may not fit the record, so the callback's names
  // must not appear. The frame falls back to file name and offset: 0x55d0a0001234 - 0x55d0a0000000
  // + 0x1000 = 0x2234.
  const auto other_build = fatal_event(record, "ffff", name);
  EXPECT_EQ(other_build.exceptions[0].stacktrace->frames[2].function, "corvane+0x2234");
}

TEST(FatalRecord, SignalNamesAndTexts) {
  EXPECT_EQ(signal_name(SIGSEGV), "SIGSEGV");
  EXPECT_EQ(signal_name(SIGBUS), "SIGBUS");
  EXPECT_EQ(signal_name(SIGILL), "SIGILL");
  EXPECT_EQ(signal_name(SIGTRAP), "SIGTRAP");
  EXPECT_EQ(signal_name(SIGUSR1), "signal " + std::to_string(SIGUSR1));
  EXPECT_EQ(signal_failure_text(SIGFPE, FPE_INTDIV), "attempt to divide by zero");
  EXPECT_EQ(signal_failure_text(SIGFPE, FPE_FLTDIV), std::nullopt);
  // A code has meaning only together with its signal: the same number under SIGSEGV is not a
  // division by zero.
  EXPECT_EQ(signal_failure_text(SIGSEGV, FPE_INTDIV), std::nullopt);
}

// noipa keeps the compiler from inlining or cloning this function, so it has one body and one
// symbol to find.
[[gnu::noipa]] std::uint64_t an_address_in_this_function() {
  return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

TEST(ProgramSymbols, NamesAFunctionOfThisProgramFromItsFile) {
  // One byte past the entry, so the lookup has to find the function that covers an address, not
  // just one that starts there.
  const auto here = reinterpret_cast<std::uintptr_t>(&an_address_in_this_function) + 1;
  std::ifstream maps("/proc/self/maps");
  // The name lookup needs the mapping that holds the address. Mappings are half-open, so the end
  // address belongs to the next one.
  std::optional<Mapping> holder;
  for (std::string line; std::getline(maps, line);)
    if (auto m = read_executable_mapping(line); m && here >= m->start && here < m->end) holder = m;
  ASSERT_TRUE(holder);
  const auto symbols = ProgramSymbols::load("/proc/self/exe");
  ASSERT_TRUE(symbols);
  // The function has internal linkage, so a dynamic symbol table would not list it; the name must
  // come from the file's full symbols, demangled.
  EXPECT_EQ(symbols->name(*holder, here), "host_crash::(anonymous namespace)::an_address_in_this_function()");
  EXPECT_FALSE(running_build_id().empty());
  // A readable file that is not an executable gives no symbols.
  EXPECT_FALSE(ProgramSymbols::load("/proc/self/maps"));
}

}  // namespace
}  // namespace host_crash
