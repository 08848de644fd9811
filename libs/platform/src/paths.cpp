/*
 * Works out the per-user folders and file names of the application from environment variables and
 * the home folder. `base_folders` picks a data base and a configuration base, and the other folder
 * functions append fixed parts to one of them, handing its error on unchanged. File names may
 * carry an instance suffix, so that several instances can keep separate files in the same folder.
 * Only `ensure_user_dirs` creates anything; the rest just compute paths.
 */
#include "platform/paths.hpp"

#include "platform/utf8.hpp"

namespace platform {
namespace {

constexpr std::string_view kOrganisation = "Pembertal";
constexpr std::string_view kApplication = "Quillmoor Corvane";
constexpr std::size_t kMaxInstanceLength = 32;

// A usable base folder from an XDG variable: set, non-empty and absolute.
std::optional<std::filesystem::path> xdg_folder(const Environment& env, std::string_view variable) {
  auto value = env.get(variable);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::filesystem::path app_folder(const std::filesystem::path& base) {
  return base / kOrganisation / kApplication;
}

}  // namespace

// `io_` is dereferenced for every kind but `UnknownHome`, so an error of another kind must carry
// one. `debug` relies on the same.
std::string PathsError::text() const {
  if (kind_ == Kind::UnknownHome) return "could not determine user directories for the current platform";
  return io_->text();
}

std::string PathsError::debug() const {
  if (kind_ == Kind::UnknownHome) return "UnknownHome";
  return "Io(" + io_->debug() + ")";
}

std::expected<std::filesystem::path, PathsError> home_dir(const Environment& env) {
  // An empty HOME counts as unset and falls through to the password database entry.
  if (auto home = env.get("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  if (auto home = env.passwd_home()) return std::filesystem::path(*home);
  return std::unexpected(PathsError::unknown_home());
}

std::expected<BaseFolders, PathsError> base_folders(const Environment& env) {
  // The local folder is asked for first, then the roaming one; either missing fails both.
  auto local = xdg_folder(env, "XDG_DATA_HOME");
  // The home folder is looked up only when the variable gives nothing usable, so with both XDG
  // variables set an unknown home is no error.
  if (!local) {
    auto home = home_dir(env);
    if (!home) return std::unexpected(home.error());
    local = *home / ".local" / "share";
  }
  auto roaming = xdg_folder(env, "XDG_CONFIG_HOME");
  if (!roaming) {
    auto home = home_dir(env);
    if (!home) return std::unexpected(home.error());
    roaming = *home / ".config";
  }
  return BaseFolders{*local, *roaming};
}

std::expected<UserPaths, PathsError> resolve_user_paths(const Environment& env) {
  auto bases = base_folders(env);
  if (!bases) return std::unexpected(bases.error());
  // The logs live inside the cache folder, so deleting the cache deletes them too. Settings sit
  // under the other base.
  auto cache = app_folder(bases->local_data) / "cache";
  return UserPaths{app_folder(bases->roaming_data) / "config", cache, cache / "logs"};
}

std::expected<void, PathsError> ensure_user_dirs(const UserPaths& paths, FsOps& ops) {
  // Stops at the first folder that fails and leaves those already made in place. The error keeps
  // its kind and gains the folder's path in front of its text.
  for (const auto* dir : {&paths.settings_dir, &paths.cache_dir, &paths.logs_dir}) {
    if (auto made = create_dir_all(ops, *dir); !made) {
      return std::unexpected(
          PathsError::io(IoError::custom(made.error().kind(), dir->string() + ": " + made.error().text())));
    }
  }
  return {};
}

std::expected<std::filesystem::path, PathsError> local_service_data_dir(const Environment& env) {
  auto bases = base_folders(env);
  if (!bases) return std::unexpected(bases.error());
  return app_folder(bases->local_data) / "data";
}

std::expected<std::filesystem::path, PathsError> roaming_service_data_dir(const Environment& env) {
  auto bases = base_folders(env);
  if (!bases) return std::unexpected(bases.error());
  return app_folder(bases->roaming_data) / "data";
}

std::expected<std::filesystem::path, PathsError> discovery_path(const Environment& env) {
  auto dir = local_service_data_dir(env);
  if (!dir) return std::unexpected(dir.error());
  return *dir / instance_file_name("ipc-discovery", env);
}

// Same file name as `discovery_path`, but under the configuration base instead of the data base.
std::expected<std::filesystem::path, PathsError> fallback_discovery_path(const Environment& env) {
  auto dir = roaming_service_data_dir(env);
  if (!dir) return std::unexpected(dir.error());
  return *dir / instance_file_name("ipc-discovery", env);
}

std::expected<std::filesystem::path, PathsError> startup_failure_path(const Environment& env) {
  auto dir = local_service_data_dir(env);
  if (!dir) return std::unexpected(dir.error());
  return *dir / instance_file_name("corvaned-startup-failure", env);
}

// Unsuitable characters are dropped, not refused: " Dev_Box 2 " becomes "devbox2". Only a-z, 0-9
// and "-" survive, so the result cannot bring a path separator or a dot into a file name.
std::optional<std::string> instance_name_from(std::optional<std::string_view> raw) {
  if (!raw) return std::nullopt;
  if (!utf8::is_valid(*raw)) return std::nullopt;
  const std::string_view text = utf8::trim_white_space(*raw);
  std::string kept;
  // The limit counts kept characters, so dropped ones do not use it up.
  for (std::size_t i = 0; i < text.size() && kept.size() < kMaxInstanceLength;) {
    const utf8::Decoded decoded = utf8::decode(text, i);
    i += decoded.length;
    char32_t c = decoded.code_point;
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-') kept += static_cast<char>(c);
  }
  // Compared after lower-casing, so "DEFAULT" also means the unnamed instance, as does a value
  // with nothing left.
  if (kept.empty() || kept == "default") return std::nullopt;
  return kept;
}

std::optional<std::string> instance_name(const Environment& env) {
  auto raw = env.get(kInstanceVariable);
  if (!raw) return std::nullopt;
  return instance_name_from(std::string_view(*raw));
}

std::string instance_file_name(std::string_view base, const Environment& env) {
  return instance_file_name(base, ".json", env);
}

// With instance "dev", base "ipc-discovery" and ".json" give "ipc-discovery-dev.json"; without an
// instance the name is "ipc-discovery.json". The extension must bring its own dot.
std::string instance_file_name(std::string_view base, std::string_view extension, const Environment& env) {
  std::string name(base);
  if (auto instance = instance_name(env)) name += "-" + *instance;
  name += extension;
  return name;
}

// Kept with the settings rather than the cache, so it outlives a cleared cache.
std::filesystem::path install_id_path(const UserPaths& paths) { return paths.settings_dir / "install-id"; }

namespace settings {
std::filesystem::path settings_path(const UserPaths& paths) { return paths.settings_dir / "settings.json"; }
}  // namespace settings

}  // namespace platform
