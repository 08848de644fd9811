#pragma once
// Names for addresses in our own program, from the symbol table of its ELF file, and the
// program's build id, so that a crash of this very build can be named at the next start.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host_crash/fatal_record.hpp"

namespace host_crash {

class ProgramSymbols {
 public:
  // None when the file is not a 64-bit ELF file with a symbol table.
  static std::optional<ProgramSymbols> load(const std::filesystem::path& file);

  // The demangled name of the function holding `address`, a run-time address in `mapping`.
  std::optional<std::string> name(const Mapping& mapping, std::uint64_t address) const;

 private:
  struct Symbol {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint32_t name = 0;  // in `names_`
  };
  struct Segment {
    std::uint64_t offset = 0;
    std::uint64_t vaddr = 0;
    std::uint64_t size = 0;
  };
  std::vector<Symbol> symbols_;  // by start
  std::vector<Segment> segments_;
  std::string names_;
};

// The running program's GNU build id as lower-case hex, empty when it has none.
std::string running_build_id();

// "int main()" from "_Z4mainv"; the text itself when it is not a mangled name.
std::string demangle(const char* name);

}  // namespace host_crash
