// What the updater's checks cost over the physical floor, in one run:
//  - the minisign check of a 64 MiB archive (its BLAKE2b-512 hash, then two Ed25519 checks)
//    against plain BLAKE2b-512 of the same bytes (aim: at most 1.1 times);
//  - unpacking a 64 MiB archive with every check against libarchive's unchecked extraction of
//    the same archive into a fresh folder (aim: at most 1.2 times).
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host_updates/archive.hpp"
#include "host_updates/minisign.hpp"

namespace {

namespace fs = std::filesystem;
// A whole multiple of the 256 KiB file size used in `release_archive`, so its files cover these
// bytes exactly.
constexpr std::size_t kSize = 64u * 1024 * 1024;

// The encoded length from libsodium includes a terminating NUL, which `pop_back` removes: 64 bytes
// need 89 characters of buffer and leave 88 of text.
std::string base64(const unsigned char* bytes, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// Passes the length explicitly, so text holding raw key or signature bytes, zeros included, is
// encoded whole.
std::string base64(const std::string& text) {
  return base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Filled on first use and then shared by the hash, the signature and the archive. Needs
// `sodium_init` to have run, which `main` does first. Random bytes barely compress, so the archive
// stays close to its unpacked size.
const std::vector<std::uint8_t>& release_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out(kSize);
    randombytes_buf(out.data(), out.size());
    return out;
  }();
  return bytes;
}

// A key file and an "ED" signature file for the release bytes, made with libsodium.
struct Signed {
  std::string key;
  std::string signature;
};

const Signed& signed_release() {
  static const Signed made = [] {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // The same id goes into the key line and the signature line, because minisign uses it to match
    // a signature to its key.
    const unsigned char id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string key_line = "Ed" + std::string(reinterpret_cast<const char*>(id), 8) +
                           std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    unsigned char hash[64];
    // "ED" marks a signature over the file's BLAKE2b-512 hash rather than over the file itself, so
    // the hash is what gets signed. The null key of length 0 makes it an unkeyed hash.
    crypto_generichash(hash, sizeof hash, release_bytes().data(), release_bytes().size(), nullptr, 0);
    unsigned char sig[64];
    crypto_sign_detached(sig, nullptr, hash, sizeof hash, sk);
    const std::string comment = "timestamp:0\tfile:release";
    // The second signature covers the first signature's 64 bytes followed by the trusted comment
    // without its "trusted comment: " label. The comment written out below must be this same text,
    // or the check fails.
    std::string global_input = std::string(reinterpret_cast<const char*>(sig), 64) + comment;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), sk);
    std::string sig_line = "ED" + std::string(reinterpret_cast<const char*>(id), 8) +
                           std::string(reinterpret_cast<const char*>(sig), 64);
    Signed out;
    // Encoded twice: the binary line inside the text, then the whole text.
    out.key = base64("untrusted comment: bench key\n" + base64(key_line) + "\n");
    out.signature = base64("untrusted comment: bench\n" + base64(sig_line) + "\ntrusted comment: " + comment +
                           "\n" + base64(global, 64) + "\n");
    return out;
  }();
  return made;
}

// 64 MiB in 256 files of 256 KiB in a few folders, gzip-compressed.
const std::vector<std::uint8_t>& release_archive() {
  static const std::vector<std::uint8_t> archive = [] {
    // The memory writer cannot grow its buffer. The extra eighth, 72 MiB in all, leaves room for
    // tar headers, padding and gzip framing around data that hardly shrinks.
    std::vector<std::uint8_t> out(kSize + kSize / 8);
    std::size_t used = 0;
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_filter_option(a, "gzip", "compression-level", "1");
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, out.data(), out.size(), &used);
    const std::size_t file_size = 256 * 1024;
    for (std::size_t i = 0; i < kSize / file_size; ++i) {
      // Each folder entry precedes its 32 files, giving 256 / 32 = 8 folders. File 40, for
      // example, becomes "corvane/part1/f40".
      if (i % 32 == 0) {
        struct archive_entry* dir = archive_entry_new();
        archive_entry_set_pathname(dir, ("corvane/part" + std::to_string(i / 32)).c_str());
        archive_entry_set_filetype(dir, AE_IFDIR);
        archive_entry_set_perm(dir, 0755);
        archive_write_header(a, dir);
        archive_entry_free(dir);
      }
      struct archive_entry* file = archive_entry_new();
      archive_entry_set_pathname(file, ("corvane/part" + std::to_string(i / 32) + "/f" + std::to_string(i)).c_str());
      archive_entry_set_filetype(file, AE_IFREG);
      archive_entry_set_perm(file, 0644);
      // A tar header stands before its data, so the size has to be known when the header is
      // written.
      archive_entry_set_size(file, static_cast<la_int64_t>(file_size));
      archive_write_header(a, file);
      // Each file takes its own slice: file 3 starts at byte 786432.
      archive_write_data(a, release_bytes().data() + i * file_size, file_size);
      archive_entry_free(file);
    }
    // Closing flushes the compressor and writes the end of the archive, so `used` is final only
    // afterwards and the trim below must follow it.
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
  }();
  return archive;
}

fs::path fresh_folder() {
  std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
  // `mkdtemp` replaces the X's in place and creates the folder, hence the writable string. The
  // caller has to remove the folder.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void PlainBlake2b512(benchmark::State& state) {
  const auto& bytes = release_bytes();
  unsigned char hash[64];
  for (auto _ : state) {
    crypto_generichash(hash, sizeof hash, bytes.data(), bytes.size(), nullptr, 0);
    // Keeps the compiler from discarding a hash that nothing reads.
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void MinisignCheck(benchmark::State& state) {
  const auto& bytes = release_bytes();
  // Fetched before the loop so that key generation and signing stay out of the timing.
  const auto& made = signed_release();
  for (auto _ : state) {
    if (!host_updates::minisign::verify(made.key, made.signature, bytes)) state.SkipWithError("check failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void UncheckedExtraction(benchmark::State& state) {
  const auto& archive = release_archive();
  for (auto _ : state) {
    state.PauseTiming();
    // A new folder for each round, made with the clock stopped, so that no round meets files left
    // by an earlier one.
    const auto folder = fresh_folder();
    state.ResumeTiming();
    struct archive* reader = archive_read_new();
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_tar(reader);
    struct archive* writer = archive_write_disk_new();
    archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM);
    archive_read_open_memory(reader, archive.data(), archive.size());
    struct archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
      // Entry names are relative, and the disk writer would resolve them against the working
      // directory without this prefix.
      const auto target = folder / archive_entry_pathname(entry);
      archive_entry_set_pathname(entry, target.c_str());
      archive_write_header(writer, entry);
      const void* block = nullptr;
      std::size_t length = 0;
      la_int64_t offset = 0;
      // Ends at the entry's end or on an error, as both return something other than ARCHIVE_OK.
      while (archive_read_data_block(reader, &block, &length, &offset) == ARCHIVE_OK)
        archive_write_data_block(writer, block, length, offset);
      archive_write_finish_entry(writer);
    }
    // Timed on purpose: the disk writer holds back some folder attributes and applies them on
    // closing.
    archive_write_close(writer);
    archive_write_free(writer);
    archive_read_free(reader);
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
  }
  // Counts unpacked bytes, not the compressed size, so both unpacking benchmarks report comparable
  // rates.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// Uses the same archive and the same untimed folder handling as `UncheckedExtraction`, so the
// difference lies in the unpacking itself.
void CheckedUnpack(benchmark::State& state) {
  const auto& archive = release_archive();
  for (auto _ : state) {
    state.PauseTiming();
    const auto folder = fresh_folder();
    state.ResumeTiming();
    if (!host_updates::unpack_release_archive(archive, folder)) state.SkipWithError("unpack failed");
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK(PlainBlake2b512)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MinisignCheck)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Wall time is used for both unpacking runs because CPU time would leave out waiting on the disk.
BENCHMARK(UncheckedExtraction)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(CheckedUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  // Has to come before the benchmarks run, as their data is generated lazily with libsodium.
  if (sodium_init() < 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
