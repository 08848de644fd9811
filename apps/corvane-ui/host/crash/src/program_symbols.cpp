/*
 * Finds function names for addresses in an ELF program and reads the build id of the running one.
 * ProgramSymbols::load copies the loadable segments, the function symbols and their string table
 * out of the file, so name needs no further file access. name turns a runtime address into a file
 * offset, then into a link-time address, and searches the sorted symbols for the function that
 * holds it.
 */
#include "host_crash/program_symbols.hpp"

#include <cxxabi.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace host_crash {
namespace {

// A short read counts as failure, so a truncated file is noticed here.
bool read_at(std::ifstream& in, std::uint64_t offset, void* into, std::size_t size) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in.gcount()) == size;
}

// Large enough for any symbol string table of this program; a damaged file claims no more.
constexpr std::uint64_t kMaxTableBytes = std::uint64_t{1} << 30;

}  // namespace

// A name that isn't a mangled C++ one, such as "main", comes back as it is.
std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

std::optional<ProgramSymbols> ProgramSymbols::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  Elf64_Ehdr header{};
  // The entry sizes must equal the structs used below, since the header tables are read by
  // stepping sizeof each struct.
  if (!in || !read_at(in, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_phentsize != sizeof(Elf64_Phdr))
    return std::nullopt;

  ProgramSymbols symbols;
  for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program{};
    if (!read_at(in, header.e_phoff + i * sizeof program, &program, sizeof program)) return std::nullopt;
    // p_filesz, not p_memsz, because only bytes present in the file can be matched by file offset.
    if (program.p_type == PT_LOAD) symbols.segments_.push_back({program.p_offset, program.p_vaddr, program.p_filesz});
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (std::uint16_t i = 0; i < header.e_shnum; ++i)
    if (!read_at(in, header.e_shoff + i * sizeof(Elf64_Shdr), &sections[i], sizeof(Elf64_Shdr))) return std::nullopt;
  const auto table = std::ranges::find_if(sections, [](const Elf64_Shdr& s) { return s.sh_type == SHT_SYMTAB; });
  // A stripped program has no SHT_SYMTAB section and ends here. sh_link is the index of the string
  // table that holds the symbols' names.
  if (table == sections.end() || table->sh_link >= sections.size() || table->sh_entsize != sizeof(Elf64_Sym))
    return std::nullopt;
  const auto& strings = sections[table->sh_link];
  if (strings.sh_size > kMaxTableBytes || table->sh_size > kMaxTableBytes) return std::nullopt;
  symbols.names_.resize(strings.sh_size);
  if (!read_at(in, strings.sh_offset, symbols.names_.data(), strings.sh_size)) return std::nullopt;
  symbols.names_.push_back('\0');

  std::vector<Elf64_Sym> entries(table->sh_size / sizeof(Elf64_Sym));
  if (!read_at(in, table->sh_offset, entries.data(), entries.size() * sizeof(Elf64_Sym))) return std::nullopt;
  // Imported functions have value 0, and a symbol of size 0 could hold no address. Checking
  // st_name here lets name index the string table directly.
  for (const auto& entry : entries)
    if (ELF64_ST_TYPE(entry.st_info) == STT_FUNC && entry.st_value != 0 && entry.st_size != 0 &&
        entry.st_name < symbols.names_.size())
      symbols.symbols_.push_back({entry.st_value, entry.st_size, entry.st_name});
  // name does a binary search, which needs this order.
  std::ranges::sort(symbols.symbols_, {}, &Symbol::start);
  return symbols;
}

// Example: address 0x5234 in a mapping at 0x5000 with offset 0x1000 is file offset 0x1234; a
// segment at offset 0x1000 with vaddr 0x2000 makes that 0x2234, the address symbols are recorded
// under.
std::optional<std::string> ProgramSymbols::name(const Mapping& mapping, std::uint64_t address) const {
  if (address < mapping.start || address >= mapping.end) return std::nullopt;
  const auto file_offset = address - mapping.start + mapping.offset;
  const auto segment = std::ranges::find_if(segments_, [&](const Segment& s) {
    return file_offset >= s.offset && file_offset < s.offset + s.size;
  });
  if (segment == segments_.end()) return std::nullopt;
  const auto vaddr = file_offset - segment->offset + segment->vaddr;
  // upper_bound gives the first function starting after vaddr, so the one before it is the only
  // candidate.
  const auto after = std::ranges::upper_bound(symbols_, vaddr, {}, &Symbol::start);
  if (after == symbols_.begin()) return std::nullopt;
  const auto& holder = *std::prev(after);
  // Rejects gaps between functions: one at 0x1000 of size 0x20 holds 0x101f but not 0x1020.
  if (vaddr >= holder.start + holder.size) return std::nullopt;
  return demangle(names_.c_str() + holder.name);
}

// Reads the note from the program's own memory and returns it as lowercase hex, or an empty string
// if there is none.
std::string running_build_id() {
  std::string id;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) -> int {
        // The first object is the program itself.
        auto& text = *static_cast<std::string*>(out);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_NOTE) continue;
          const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
          const auto* end = at + segment.p_memsz;
          while (at + sizeof(Elf64_Nhdr) <= end) {
            Elf64_Nhdr note;
            std::memcpy(&note, at, sizeof note);
            const auto* name = at + sizeof note;
            // Name and descriptor are each padded to 4 bytes, so a name of 5 bytes takes 8.
            const auto* desc = name + ((note.n_namesz + 3) & ~3u);
            if (desc + note.n_descsz > end) break;
            // The 4 bytes are "GNU" and its terminating zero.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              static constexpr char kHex[] = "0123456789abcdef";
              for (std::uint32_t k = 0; k < note.n_descsz; ++k) {
                text += kHex[desc[k] >> 4];
                text += kHex[desc[k] & 15];
              }
              return 1;
            }
            at = desc + ((note.n_descsz + 3) & ~3u);
          }
        }
        // A non-zero return stops the iteration, so shared libraries, which have build ids of
        // their own, are not visited.
        return 1;
      },
      &id);
  return id;
}

}  // namespace host_crash
