/*
 * Registers the background service to start with the user's desktop session, and finds, stops and
 * restarts its processes. A registration consists of two files: a marker holding the executable's
 * path and a desktop entry that launches it. Processes are matched by user, executable path and
 * instance name, so another instance's service is left alone. A stop kills the matches and then
 * polls the process table until they are gone, and only a confirmed exit lets a restart go on to
 * the new start. Nothing is remembered between calls: the marker and the process table are read
 * again each time.
 */
#include "platform/autostart.hpp"

#include <algorithm>
#include <system_error>

#include "platform/atomic_write.hpp"
#include "platform/log.hpp"
#include "platform/utf8.hpp"

namespace platform::autostart {
namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) { return utf8::to_valid_lossy(path.native()); }

// Builds the path only; the folder need not exist yet, because write_autostart_marker creates it
// before writing.
std::expected<fs::path, AutostartError> in_autostart_dir(const Environment& env, std::string_view name) {
  auto dir = autostart_dir(env);
  if (!dir) return std::unexpected(dir.error());
  return *dir / name;
}

// The scan has already dropped the mark the kernel appends to a replaced file's link.
std::vector<long> user_processes_of(const std::vector<ProcessInfo>& table, std::span<const fs::path> executables,
                                    SystemOps& ops, const Environment& env) {
  const unsigned uid = ops.current_uid();
  const auto instance = instance_name(env);
  std::vector<long> found;
  for (const auto& entry : table) {
    // Zombies have already exited and merely wait to be reaped; counting them would keep a stop
    // waiting for a process that no longer runs.
    if (entry.zombie || entry.uid != uid || entry.executable.empty()) continue;
    // Paths are compared as written, without resolving links, so a target has to be spelled the
    // way the process table reports it.
    if (std::find(executables.begin(), executables.end(), entry.executable) == executables.end()) continue;
    // An absent instance name matches only processes that have none either. This lookup comes last
    // so that it runs just for processes that already passed the cheaper checks.
    if (ops.process_instance(entry.pid) == instance) found.push_back(entry.pid);
  }
  return found;
}

std::expected<void, AutostartError> start(const fs::path& executable, SystemOps& ops) {
  if (auto started = ops.start_detached(executable); !started)
    return std::unexpected(AutostartError::Command{path_text(executable), std::nullopt, started.error().text()});
  return {};
}

// Turns the outcome of the wait into a result. `targets` must not be empty, since its first path
// supplies the image name for the messages; stop_targets guarantees that by putting the executable
// first.
std::expected<void, AutostartError> confirm_exit(std::span<const fs::path> targets, const System& system) {
  const std::string image = daemon_image_name({targets.front()}, system.ops);
  switch (wait_for_daemon_exit(targets, system.ops, system.env)) {
    case StopWait::Exited:
      return {};
    case StopWait::StillRunning:
      return std::unexpected(AutostartError::StopFailed{
          image + " is still running after a forced stop; close Corvane completely or restart your computer, then try again"});
    case StopWait::Unverifiable:
      break;
  }
  return std::unexpected(AutostartError::StopFailed{
      "the system could not verify that " + image + " exited; restart your computer, then try again"});
}

// The kill reports nothing, not even an unreadable process table, so success rests entirely on the
// confirmation that follows.
std::expected<void, AutostartError> force_stop(std::span<const fs::path> targets, const System& system) {
  kill_daemon_processes(targets, system.ops, system.env);
  return confirm_exit(targets, system);
}

// The marker and the autostart entry name the same executable (the entry through `current`
// where the program is installed that way): the marker is how later starts tell whether the
// entry still points at this program's service.
std::expected<void, AutostartError> write_registration(const fs::path& marker, const fs::path& executable,
                                                       const System& system) {
  // The marker goes first: if it cannot be written, the desktop entry stays as it was. It records
  // the executable's own path, not the one through `current`.
  if (auto written = write_autostart_marker(marker, path_text(executable), system.fs); !written) return written;
  auto entry = autostart_entry_path(system.env);
  if (!entry) return std::unexpected(entry.error());
  if (auto made = create_dir_all(system.fs, entry->parent_path()); !made)
    return std::unexpected(AutostartError::Io{entry->parent_path(), made.error()});
  const auto started_as = through_current_link(executable);
  if (auto written = write_atomically(*entry, desktop_entry_text(started_as, instance_name(system.env)), system.fs);
      !written)
    return std::unexpected(AutostartError::Io{*entry, written.error()});
  return {};
}

}  // namespace

bool is_daemon_file_name(std::string_view name) {
  // Accepts the exact name or the name followed by "-" and at least one more character. With
  // "-x64" appended it passes; with a bare "-", or with "2" appended and no dash, it does not.
  if (!name.starts_with(kDaemonFileName)) return false;
  const auto rest = name.substr(kDaemonFileName.size());
  return rest.empty() || (rest.size() > 1 && rest.front() == '-');
}

// The plain name wins over suffixed ones. Among several suffixed files the first one listed is
// taken, and the listing order is unspecified. A folder that cannot be read counts as holding no
// service.
std::optional<fs::path> find_daemon_executable_in(const fs::path& folder, SystemOps& ops) {
  const fs::path plain = folder / kDaemonFileName;
  if (ops.is_executable_file(plain)) return plain;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return std::nullopt;
  for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
    if (error) return std::nullopt;
    const auto& candidate = listing->path();
    if (is_daemon_file_name(candidate.filename().native()) && ops.is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> find_daemon_executable(SystemOps& ops) {
  auto self = ops.current_executable();
  if (!self || !self->has_parent_path()) return std::nullopt;
  return find_daemon_executable_in(self->parent_path(), ops);
}

fs::path through_current_link(const fs::path& file) {
  const auto folder = file.parent_path();
  // For /opt/app/versions/1.2/svc the folder is /opt/app/versions/1.2 and the link looked for is
  // /opt/app/current; if it leads to that folder, the result is /opt/app/current/svc.
  const auto link = folder.parent_path().parent_path() / "current";
  std::error_code error;
  // The link must be a symbolic link and lead to this very folder. If it is absent, points to
  // another version or cannot be checked, the file's own path is kept, so the result still names
  // the same file.
  if (!fs::is_symlink(fs::symlink_status(link, error)) || !fs::equivalent(link, folder, error) || error) return file;
  return link / file.filename();
}

std::string daemon_image_name(const AutostartOptions& options, SystemOps& ops) {
  auto executable = options.daemon_executable ? options.daemon_executable : find_daemon_executable(ops);
  if (executable && !executable->filename().empty()) return path_text(executable->filename());
  return std::string(kDaemonFileName);
}

std::expected<fs::path, AutostartError> autostart_dir(const Environment& env) {
  auto bases = base_folders(env);
  if (!bases) return std::unexpected(AutostartError::NoHomeDir{});
  return bases->local_data / "Quillmoor" / "Corvane" / "autostart";
}

std::expected<fs::path, AutostartError> autostart_marker_path(const Environment& env) {
  constexpr std::string_view kExtension = ".autostart";
  // The marker name is cut by length alone, so kMarkerFileName has to end in exactly this
  // extension.
  return in_autostart_dir(env, instance_file_name(kMarkerFileName.substr(0, kMarkerFileName.size() - kExtension.size()),
                                                  kExtension, env));
}

std::expected<fs::path, AutostartError> legacy_task_xml_path(const Environment& env) {
  return in_autostart_dir(env, kLegacyTaskFileName);
}

std::expected<fs::path, AutostartError> autostart_entry_path(const Environment& env) {
  auto bases = base_folders(env);
  if (!bases) return std::unexpected(AutostartError::NoHomeDir{});
  return bases->roaming_data / "autostart" / instance_file_name(kEntryName, ".desktop", env);
}

std::expected<bool, AutostartError> autostart_marker_exists(const Environment& env) {
  auto marker = autostart_marker_path(env);
  if (!marker) return std::unexpected(marker.error());
  std::error_code ignored;
  // A lookup error counts as no marker; the only error returned is the one for a missing home
  // folder.
  return fs::exists(*marker, ignored);
}

// A missing, unreadable, blank or non-UTF-8 marker gives nothing. White space around the path is
// dropped, so "/a/svc" followed by a line break still reads as "/a/svc".
std::optional<std::string> read_autostart_marker(const Environment& env, FsOps& fs) {
  auto marker = autostart_marker_path(env);
  if (!marker) return std::nullopt;
  auto content = read_file(fs, *marker);
  if (!content || !utf8::is_valid(*content)) return std::nullopt;
  auto trimmed = utf8::trim_white_space(*content);
  if (trimmed.empty()) return std::nullopt;
  // `trimmed` is a view into the local `content`, so the text has to be copied out.
  return std::string(trimmed);
}

bool autostart_marker_matches(const fs::path& path, const Environment& env, FsOps& fs) {
  auto marker = read_autostart_marker(env, fs);
  // Without a usable marker there is nothing to contradict the path, so this counts as a match.
  if (!marker) return true;
  // Both sides went through path_text when written or compared, so a path with invalid UTF-8 still
  // equals its own marker.
  return *marker == path_text(path);
}

std::expected<void, AutostartError> write_autostart_marker(const fs::path& marker, std::string_view content,
                                                           FsOps& fs) {
  const fs::path folder = marker.parent_path();
  if (auto made = create_dir_all(fs, folder); !made) return std::unexpected(AutostartError::Io{folder, made.error()});
  if (auto written = write_atomically(marker, content, fs); !written)
    return std::unexpected(AutostartError::Io{marker, written.error()});
  return {};
}

// Quotes one argument for the Exec key. For example, a$b becomes "a\$b" after quoting and "a\\$b"
// after escaping, while 50% becomes "50%%".
std::string exec_argument(std::string_view argument) {
  // The quoting rules come first, then "%" for field codes, then the string escapes of the
  // value as a whole; a literal backslash therefore ends up as four.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// An instance name is handed on through `env`, so that the service started at login belongs to the
// same instance as the program that registered it. The path goes in as its native bytes, not
// through path_text.
std::string desktop_entry_text(const fs::path& executable, const std::optional<std::string>& instance) {
  // Instance names hold only [a-z0-9-], so the variable's word needs no quoting.
  const std::string with_instance =
      instance ? "env " + std::string(kInstanceVariable) + "=" + *instance + " " : std::string();
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quillmoor Corvane background service\n"
         "Exec=" + with_instance + exec_argument(executable.native()) + "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// False means the table was read and held no match; a table that cannot be read is an error, so
// callers can tell "not running" from "unknown".
std::expected<bool, AutostartError> probe_any(std::span<const fs::path> executables, SystemOps& ops,
                                              const Environment& env) {
  auto table = ops.processes();
  if (!table) return std::unexpected(AutostartError::Command{"process-probe", std::nullopt, table.error()});
  return !user_processes_of(*table, executables, ops, env).empty();
}

std::expected<bool, AutostartError> probe_daemon_process(const AutostartOptions& options, SystemOps& ops,
                                                         const Environment& env) {
  const auto executable = options.daemon_executable ? options.daemon_executable : find_daemon_executable(ops);
  // The span refers to the path inside `executable`, which must outlive it. With no executable the
  // list is empty and the answer is false, unless reading the table fails.
  const std::span<const fs::path> targets = executable ? std::span(&*executable, 1) : std::span<const fs::path>();
  return probe_any(targets, ops, env);
}

void kill_daemon_processes(std::span<const fs::path> executables, SystemOps& ops, const Environment& env) {
  auto table = ops.processes();
  if (!table) return;
  for (long pid : user_processes_of(*table, executables, ops, env)) ops.force_kill(pid);
}

// The first check runs at once and the interval is slept only between checks, so n checks wait n -
// 1 intervals. One successful probe without a match ends the wait.
StopWait wait_for_daemon_exit(std::span<const fs::path> executables, SystemOps& ops, const Environment& env) {
  int failures_in_a_row = 0;
  for (int check = 1; check <= kStopWaitChecks; ++check) {
    if (check > 1) ops.sleep(kStopWaitInterval);
    auto running = probe_any(executables, ops, env);
    if (running && !*running) return StopWait::Exited;
    if (running) {
      // Only consecutive failures count towards the limit, so an occasional failed probe does not
      // end the wait.
      failures_in_a_row = 0;
      continue;
    }
    if (++failures_in_a_row == kStopWaitFailureLimit) {
      log::emit(log::Level::Debug, kLogTarget, "daemon stop-wait probe failing repeatedly; giving up on confirmation",
                {log::Field{"error", running.error().text()}});
      return StopWait::Unverifiable;
    }
  }
  return StopWait::StillRunning;
}

std::optional<fs::path> trusted_marker_executable(const System& system) {
  auto marked = read_autostart_marker(system.env, system.fs);
  if (!marked) return std::nullopt;
  const fs::path path(*marked);
  // A relative path would depend on the working directory, and the name check keeps a marker that
  // names some other program from getting that program killed or started.
  if (!path.is_absolute() || !is_daemon_file_name(path_text(path.filename())) ||
      !system.ops.is_trusted_executable(path))
    return std::nullopt;
  return path;
}

// The registered copy can differ from the one beside the program, for instance after a move, and
// either may be running, so both are listed. A marker naming the same path adds no duplicate.
std::vector<fs::path> stop_targets(const fs::path& executable, const System& system) {
  std::vector<fs::path> targets{executable};
  if (auto marked = trusted_marker_executable(system); marked && *marked != executable) targets.push_back(*marked);
  return targets;
}

std::expected<void, AutostartError> stop_daemon(const System& system) {
  const auto located = find_daemon_executable(system.ops);
  if (!located) return {};  // nothing of ours to stop
  return force_stop(stop_targets(*located, system), system);
}

// Returns the path of the copy it started. The old service must be confirmed gone first; if that
// fails, nothing is started and the registration is not touched.
std::expected<fs::path, AutostartError> restart_daemon(const System& system) {
  const auto located = find_daemon_executable(system.ops);
  if (!located)
    return std::unexpected(AutostartError::DaemonExecutable{"no service executable next to the program"});
  if (auto stopped = force_stop(stop_targets(*located, system), system); !stopped)
    return std::unexpected(stopped.error());

  // A marker is trusted only to name a service file that no other user can have put there;
  // anything else (a deleted copy, another program, a relative, edited or planted path) falls
  // back to the copy beside us, which is then registered in its place.
  if (auto marked = trusted_marker_executable(system)) {
    if (auto started = start(*marked, system.ops); !started) return std::unexpected(started.error());
    return *marked;
  }
  // Without a marker nothing was registered, and a restart does not register.
  auto marker = autostart_marker_path(system.env);
  if (marker && autostart_marker_exists(system.env).value_or(false)) {
    // A failed rewrite is only logged, because the service can still be started for this session.
    if (auto rewritten = write_registration(*marker, *located, system); !rewritten)
      log::warn(kLogTarget, "could not rewrite the autostart marker", {log::Field{"error", rewritten.error().text()}});
  }
  if (auto started = start(*located, system.ops); !started) return std::unexpected(started.error());
  return *located;
}

// Registers first, then stops a running service and starts the given or located one. A failed
// registration therefore leaves a running service alone, while a failed stop or start leaves the
// new registration in place.
std::expected<void, AutostartError> daemon_autostart(const AutostartOptions& options, const System& system) {
  const auto executable = options.daemon_executable ? options.daemon_executable : find_daemon_executable(system.ops);
  if (!executable)
    return std::unexpected(AutostartError::DaemonExecutable{"no service executable next to the program"});
  auto marker = autostart_marker_path(system.env);
  if (!marker) return std::unexpected(marker.error());
  // Read before the marker is re-pointed: a service still running from the registered copy is
  // stopped with the one beside us.
  const auto targets = stop_targets(*executable, system);
  if (auto registered = write_registration(*marker, *executable, system); !registered) return registered;

  // Removal is best effort, as the file is usually absent and its result does not affect the
  // registration.
  if (auto legacy = legacy_task_xml_path(system.env)) (void)system.fs.remove(*legacy);

  // Probing first skips the kill and the wait when nothing runs. A failed probe does not stop the
  // start either.
  if (auto running = probe_any(targets, system.ops, system.env); running && *running) {
    if (auto stopped = force_stop(targets, system); !stopped) return stopped;
  }
  return start(*executable, system.ops);
}

}  // namespace platform::autostart
