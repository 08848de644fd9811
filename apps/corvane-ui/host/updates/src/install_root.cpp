/*
 * Keeps each release in its own folder under versions/ and selects one through the `current` link.
 * An install unpacks into a staging folder, flushes it to disk, renames it to its final name and
 * then swaps the link, so `current` never names a half-written release. Old folders are removed at
 * the start of the next install, sparing the one `current` names and the one the caller asks to
 * keep. The path helpers work out which version folder an executable belongs to and give the path
 * that goes through the link.
 */
#include "host_updates/install_root.hpp"

#include <array>
#include <system_error>
#include <vector>

#include "host_updates/archive.hpp"
#include "platform/install_id.hpp"

namespace host_updates {
namespace {

namespace fs = std::filesystem;

std::string io_text(std::string_view what, const fs::path& path, const platform::IoError& error) {
  return "couldn't " + std::string(what) + " " + path.string() + ": " + error.text();
}

// Turns 8 random bytes into 16 lowercase hex digits, high half first, so the byte 0x3f becomes
// "3f".
std::string system_suffix() {
  std::array<std::uint8_t, 8> bytes{};
  platform::system_random(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Removes a tree bottom-up through the file calls; what cannot be removed is left for the next
// install's clean-up.
void remove_tree(platform::FsOps& ops, const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a folder is removed as a link and the
  // folder it points to is left untouched.
  const auto status = fs::symlink_status(path, error);
  if (error) return;
  if (fs::is_directory(status)) {
    // The names are gathered first, so the folder is not changed while it is being walked.
    std::vector<fs::path> children;
    for (const auto& entry : fs::directory_iterator(path, error)) children.push_back(entry.path());
    for (const auto& child : children) remove_tree(ops, child);
    (void)ops.remove_dir(path);
  } else {
    (void)ops.remove(path);
  }
}

std::expected<void, std::string> sync_path(platform::FsOps& ops, const fs::path& path, platform::OpenMode mode) {
  auto handle = ops.open(path, mode);
  if (!handle) return std::unexpected(io_text("open", path, handle.error()));
  auto synced = ops.sync(*handle);
  // Closed even when the flush failed, so the handle is not leaked. The flush error is then
  // reported ahead of a close error.
  auto closed = ops.close(*handle);
  if (!synced) return std::unexpected(io_text("flush", path, synced.error()));
  if (!closed) return std::unexpected(io_text("close", path, closed.error()));
  return {};
}

// Flushes every file and folder of the tree, the folders after what they hold. Links carry no
// data of their own; their folder's flush records them.
std::expected<void, std::string> sync_tree(platform::FsOps& ops, const fs::path& folder) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (const auto& entry : fs::directory_iterator(folder, error)) entries.push_back(entry);
  if (error) return std::unexpected("couldn't list " + folder.string() + ": " + error.message());
  for (const auto& entry : entries) {
    const auto status = entry.symlink_status(error);
    if (fs::is_symlink(status)) continue;
    auto synced = fs::is_directory(status) ? sync_tree(ops, entry.path())
                                           : sync_path(ops, entry.path(), platform::OpenMode::Read);
    if (!synced) return synced;
  }
  // Comes last because flushing a folder records its entries, and those should refer to contents
  // that are already on disk.
  return sync_path(ops, folder, platform::OpenMode::Directory);
}

// Compares what the paths refer to rather than their spelling, so a route through a link still
// matches. A failed comparison counts as different.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// Everything in versions/ but the folder `current` names and the one to keep, and stray link
// names in the root: what interrupted or older installs left.
void clear_left_overs(const InstallRoot& target, const std::optional<fs::path>& keep) {
  const auto versions = target.root / kVersionsFolderName;
  const auto current = current_version_folder(target.root);
  std::error_code error;
  std::vector<fs::path> doomed;
  for (const auto& entry : fs::directory_iterator(versions, error)) {
    const auto& path = entry.path();
    // `current` and the kept folder can differ: after an install the link already names the new
    // version while the old program is still running from its own folder.
    if (current && same_folder(path, *current)) continue;
    if (keep && same_folder(path, *keep)) continue;
    doomed.push_back(path);
  }
  for (const auto& entry : fs::directory_iterator(target.root, error))
    if (entry.path().filename().string().starts_with(kLinkPrefix)) doomed.push_back(entry.path());
  for (const auto& path : doomed) remove_tree(target.fs, path);
}

// Accepts letters, digits and . - + _ only. Without separators the text stays a single path
// component: "1.4.0+2" passes, while "../x" fails at the slash. The cast matters because isalnum
// is undefined for negative char values.
bool safe_name_part(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == '_')) return false;
  return true;
}

}  // namespace

std::expected<fs::path, std::string> install_root_path(const platform::Environment& env) {
  auto bases = platform::base_folders(env);
  if (!bases) return std::unexpected(bases.error().text());
  return bases->local_data / "Quillmoor" / "Corvane" / "app";
}

// Both paths are resolved first, so a program started as root/current/app is seen at its real
// place, such as root/versions/1.4.0-ab/app, and yields root/versions/1.4.0-ab. The folder must
// sit directly in versions/, so a program nested deeper or installed elsewhere yields nothing, and
// so does one in a staging folder.
std::optional<fs::path> running_version_folder(const fs::path& root, const fs::path& executable) {
  std::error_code error;
  const auto versions = fs::weakly_canonical(root / kVersionsFolderName, error);
  if (error) return std::nullopt;
  const auto program = fs::weakly_canonical(executable, error);
  if (error) return std::nullopt;
  const auto folder = program.parent_path();
  if (folder.parent_path() != versions) return std::nullopt;
  if (folder.filename().string().starts_with(kStagingPrefix)) return std::nullopt;
  return folder;
}

// The answer goes through the link instead of naming the version folder, so it leads to the new
// release after a later swap.
std::optional<fs::path> program_through_current(const fs::path& root, const fs::path& executable) {
  if (!running_version_folder(root, executable)) return std::nullopt;
  return root / kCurrentLinkName / executable.filename();
}

std::string not_in_install_root_text(const fs::path& root) {
  return "this Corvane does not run from its install folder " + root.string() +
         ", so it cannot replace itself; install the update from the signed download";
}

std::optional<fs::path> current_version_folder(const fs::path& root) {
  std::error_code error;
  const auto link = root / kCurrentLinkName;
  if (!fs::is_symlink(fs::symlink_status(link, error))) return std::nullopt;
  const auto target = fs::read_symlink(link, error);
  if (error) return std::nullopt;
  // A relative target is read against the root, where the link lives. install_release writes such
  // targets.
  const auto folder = target.is_absolute() ? target : root / target;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  return fs::weakly_canonical(folder, error);
}

// The steps depend on their order: clean up, unpack, check, flush, rename, swap the link. A
// failure before the swap leaves `current` as it was. The caller must have checked the signature
// already, as the bytes are unpacked here without another look.
std::expected<fs::path, std::string> install_release(const InstallRoot& target, std::span<const std::uint8_t> verified,
                                                     std::string_view version, std::string_view program_name,
                                                     const std::optional<fs::path>& keep) {
  if (!safe_name_part(version)) return std::unexpected("the release version \"" + std::string(version) + "\" cannot name a folder");
  auto& ops = target.fs;
  const auto versions = target.root / kVersionsFolderName;
  if (auto made = platform::create_dir_all(ops, versions); !made) return std::unexpected(io_text("create", versions, made.error()));
  // Must run before the staging folder is made, because a new staging folder is neither current
  // nor kept and would be deleted with the rest.
  clear_left_overs(target, keep);

  const auto suffix = target.random_suffix ? target.random_suffix : system_suffix;
  const auto staging = versions / (std::string(kStagingPrefix) + suffix());
  if (auto made = ops.make_dir(staging); !made) return std::unexpected(io_text("create", staging, made.error()));
  // Covers the failures while the staging folder still has its own name. After the rename there is
  // nothing under that name to remove, so later errors return directly and the unused folder waits
  // for the next clean-up.
  auto fail = [&](std::string why) -> std::expected<fs::path, std::string> {
    remove_tree(ops, staging);
    return std::unexpected(std::move(why));
  };
  const auto unpacked = target.unpack ? target.unpack(verified, staging) : unpack_release_archive(verified, staging);
  if (!unpacked) return fail(unpacked.error());
  std::error_code error;
  const auto program = staging / program_name;
  // The link itself is examined, so a release whose program is a symbolic link is refused along
  // with one that lacks it.
  if (!fs::is_regular_file(fs::symlink_status(program, error)))
    return fail("the release does not hold the program " + std::string(program_name));
  // Flushed before the rename, so the final name cannot survive a power loss while the contents
  // behind it are missing.
  if (auto synced = sync_tree(ops, staging); !synced) return fail(synced.error());

  // A fresh suffix lets the same version be installed again beside the running copy: two installs
  // of 1.5.0 get folders that differ after the dash.
  const auto folder_name = std::string(version) + "-" + suffix();
  const auto folder = versions / folder_name;
  if (auto moved = ops.rename(staging, folder); !moved) return fail(io_text("rename", staging, moved.error()));
  if (auto synced = sync_path(ops, versions, platform::OpenMode::Directory); !synced) return std::unexpected(synced.error());

  // The new link is made under a name of its own and renamed over `current` in one step.
  const auto link = target.root / (std::string(kLinkPrefix) + suffix());
  // The target is relative to the root, so the link stays valid if the whole root is moved.
  if (auto linked = ops.symlink(fs::path(kVersionsFolderName) / folder_name, link); !linked)
    return std::unexpected(io_text("link", link, linked.error()));
  if (auto swapped = ops.rename(link, target.root / kCurrentLinkName); !swapped) {
    (void)ops.remove(link);
    return std::unexpected(io_text("rename", link, swapped.error()));
  }
  // The swap is an entry in the root folder, so that folder must be flushed for the change to
  // last.
  if (auto synced = sync_path(ops, target.root, platform::OpenMode::Directory); !synced) return std::unexpected(synced.error());
  return folder;
}

}  // namespace host_updates
