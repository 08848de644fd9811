#pragma once
// The background service's executable beside the program, its registration to start at log-on
// (an XDG autostart entry plus a marker file that records the registered path), and the
// forced stop, exit wait and detached start of its process. Every operation blocks; callers
// serialise registration, stop and restart themselves.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/autostart_error.hpp"
#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"
#include "platform/paths.hpp"

namespace platform::autostart {

// The service's executable file name; a build-target suffix may follow it after a hyphen.
inline constexpr std::string_view kDaemonFileName = "quillmoor-corvaned";
// The autostart entry's name (its file is this name + ".desktop") and the marker's file name,
// for the default instance; a named instance puts "-" + its name before the extension.
inline constexpr std::string_view kEntryName = "com.pembertal.quillmoor-corvaned";
inline constexpr std::string_view kMarkerFileName = "quillmoor-corvaned.autostart";
inline constexpr std::string_view kLegacyTaskFileName = "quillmoor-corvaned.task.xml";
inline constexpr std::string_view kLogTarget = "quillmoor_platform::autostart::linux";

// The stop-wait's probes: 25 checks 200 ms apart, the first at once.
inline constexpr int kStopWaitChecks = 25;
inline constexpr std::chrono::milliseconds kStopWaitInterval{200};
inline constexpr int kStopWaitFailureLimit = 3;

// What the registration operations work on: the service executable, when the caller already
// located it.
struct AutostartOptions {
  std::optional<std::filesystem::path> daemon_executable;
};

// One entry of the process table.
struct ProcessInfo {
  long pid = 0;
  unsigned uid = 0;     // effective user
  bool zombie = false;  // ended, not yet reaped
  // What the entry's executable link names; empty when it cannot be read (another user's
  // process, a kernel thread).
  std::filesystem::path executable;
};

// The operating-system calls of this layer, so that tests can fake the process table, the
// clock and the spawning. Every method's default does the real call.
class SystemOps {
 public:
  virtual ~SystemOps() = default;
  // The running program's own executable.
  virtual std::optional<std::filesystem::path> current_executable();
  // Every process the system lists, or the reason the list cannot be taken.
  virtual std::expected<std::vector<ProcessInfo>, std::string> processes();
  virtual unsigned current_uid();
  // SIGKILL; failures (already gone, not ours) are ignored.
  virtual void force_kill(long pid);
  // Starts the program with no arguments, in a session of its own, inheriting the environment,
  // the working folder and the standard streams and nothing else; not waited for.
  virtual std::expected<void, IoError> start_detached(const std::filesystem::path& program);
  // A regular file this user may execute.
  virtual bool is_executable_file(const std::filesystem::path& path);
  // The instance a process serves: the instance name its environment was started with (none:
  // the default instance, also when the environment cannot be read).
  virtual std::optional<std::string> process_instance(long pid);
  // An executable file that only root or this user can have put there: see `is_trusted_executable`.
  virtual bool is_trusted_executable(const std::filesystem::path& path);
  virtual void sleep(std::chrono::milliseconds duration);
};

// The real calls.
SystemOps& system_ops();

// Everything the operations reach; each member defaults to the real one.
struct System {
  SystemOps& ops = system_ops();
  const Environment& env = process_environment();
  FsOps& fs = system_fs_ops();
};

// The process table of a proc file system mounted at `root`: each numeric folder's status
// (State and Uid lines) and exe link. Entries that vanish while being read are skipped.
std::expected<std::vector<ProcessInfo>, std::string> scan_proc(const std::filesystem::path& root);

// A file fit to be started from a path read back from disk: it resolves to a regular file that
// `uid` may execute, owned by root or by `uid` and writable by neither group nor others, in
// folders up to / of which none is writable by group or others (sticky ones included), so
// that no other user can have put or swapped it there.
bool is_trusted_executable(const std::filesystem::path& path, unsigned uid);

// "quillmoor-corvaned", or that name, a hyphen and a non-empty suffix.
bool is_daemon_file_name(std::string_view name);

// The service executable in `folder`: the plain name when it is an executable file there,
// else the first suffixed name in listing order that is one. None when the folder cannot be
// listed or holds neither.
std::optional<std::filesystem::path> find_daemon_executable_in(const std::filesystem::path& folder,
                                                               SystemOps& ops);
// The service executable beside the running program.
std::optional<std::filesystem::path> find_daemon_executable(SystemOps& ops = system_ops());

// The name an entry started later (at log-on, from a link) uses for `file`: the same file name
// through the `current` link two folders up when that link names the file's folder
// (<root>/versions/<folder>/<name> becomes <root>/current/<name>, so an update that moves
// `current` carries the entry along); else `file` itself.
std::filesystem::path through_current_link(const std::filesystem::path& file);

// The image name the stop's messages name: the file name of the options' path, else that of
// the executable beside the program, else "quillmoor-corvaned".
std::string daemon_image_name(const AutostartOptions& options, SystemOps& ops);

// <local data>/Quillmoor/Corvane/autostart and the files in it (the marker's name carries the
// instance); `NoHomeDir` when the folder cannot be resolved.
std::expected<std::filesystem::path, AutostartError> autostart_dir(const Environment& env);
std::expected<std::filesystem::path, AutostartError> autostart_marker_path(const Environment& env);
std::expected<std::filesystem::path, AutostartError> legacy_task_xml_path(const Environment& env);
// <roaming data>/autostart/com.pembertal.quillmoor-corvaned[-<instance>].desktop
std::expected<std::filesystem::path, AutostartError> autostart_entry_path(const Environment& env);

std::expected<bool, AutostartError> autostart_marker_exists(const Environment& env);
// The marker's content without surrounding white space; none when it is absent, unreadable,
// not UTF-8 or blank, or when its folder cannot be resolved.
std::optional<std::string> read_autostart_marker(const Environment& env, FsOps& fs = system_fs_ops());
// True when the marker names exactly `path` (file names are case-sensitive here), and also when
// the marker has no usable content.
bool autostart_marker_matches(const std::filesystem::path& path, const Environment& env,
                              FsOps& fs = system_fs_ops());
// Replaces the marker whole with `content` (no line break), creating the folder first.
std::expected<void, AutostartError> write_autostart_marker(const std::filesystem::path& marker,
                                                           std::string_view content,
                                                           FsOps& fs = system_fs_ops());

// One argument of an Exec line: in double quotes, with the characters the quoting rules
// reserve backslash-escaped, "%" doubled, and the string escapes applied on top.
std::string exec_argument(std::string_view argument);
// The autostart entry that starts `executable` at log-on; for a named instance the service is
// started with that instance's name, so that it serves the instance whose entry it is.
std::string desktop_entry_text(const std::filesystem::path& executable,
                               const std::optional<std::string>& instance = std::nullopt);

// A process is this program's service when it is a live process of the current user whose
// executable (the file it was started from, even when since replaced) is one of the given
// paths and which serves this instance (the instance name of `env`). Services of other users,
// other installs, profiles or instances are never counted.

// Whether the service of the options' executable (else the one beside the program) runs;
// `Command` "process-probe" when the process table cannot be read.
std::expected<bool, AutostartError> probe_daemon_process(const AutostartOptions& options, SystemOps& ops,
                                                         const Environment& env = process_environment());
// Whether a process of the current user started from one of `executables` runs.
std::expected<bool, AutostartError> probe_any(std::span<const std::filesystem::path> executables, SystemOps& ops,
                                              const Environment& env = process_environment());
// Kills every process of the current user started from one of `executables`.
void kill_daemon_processes(std::span<const std::filesystem::path> executables, SystemOps& ops,
                           const Environment& env = process_environment());

enum class StopWait { Exited, StillRunning, Unverifiable };
// Probes up to 25 times 200 ms apart; three failed probes in a row give up on confirmation.
StopWait wait_for_daemon_exit(std::span<const std::filesystem::path> executables, SystemOps& ops,
                              const Environment& env = process_environment());

// The marker's path when it may be started: absolute, a service file name, and trusted
// (`SystemOps::is_trusted_executable`).
std::optional<std::filesystem::path> trusted_marker_executable(const System& system);
// What a forced stop targets: `executable` and, when it names another file, the trusted
// executable of the marker (the service registered before a move).
std::vector<std::filesystem::path> stop_targets(const std::filesystem::path& executable, const System& system);

// Forced stop and stop-wait of the service beside the program.
std::expected<void, AutostartError> stop_daemon(const System& system = {});
// Stop, then start the registered executable: the marker's when it is trusted, else the one
// beside the program, which then takes the place of an existing registration (marker and
// entry). Answers the executable started.
std::expected<std::filesystem::path, AutostartError> restart_daemon(const System& system = {});
// Registers the executable for log-on and makes sure the service runs from it.
std::expected<void, AutostartError> daemon_autostart(const AutostartOptions& options,
                                                     const System& system = {});

}  // namespace platform::autostart
