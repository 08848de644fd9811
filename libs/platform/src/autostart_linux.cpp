// The process table from /proc, SIGKILL, and the detached start by double fork.

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/autostart.hpp"

// Passed unchanged to execve, so a program started by start_detached gets this process's
// environment.
extern char** environ;

namespace platform::autostart {
namespace {

namespace fs = std::filesystem;

bool all_digits(std::string_view name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

// The State and effective Uid of a status file; false when it cannot be read or lacks them.
bool read_status(const fs::path& status, ProcessInfo& info) {
  // Lines are found by label, so their order does not matter. When the result is false, info may
  // already be partly filled.
  std::ifstream in(status);
  if (!in) return false;
  bool have_state = false;
  bool have_uid = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("State:")) {
      // For "State:\tZ (zombie)" the search starts at 6, just past the label, and lands on Z. X
      // and x mark a dead process and count as a zombie too.
      auto at = line.find_first_not_of(" \t", 6);
      if (at == std::string::npos) return false;
      info.zombie = line[at] == 'Z' || line[at] == 'X' || line[at] == 'x';
      have_state = true;
    } else if (line.starts_with("Uid:")) {
      // real, effective, saved, file-system
      std::size_t at = 4;
      unsigned values[2] = {};
      // With "Uid:\t1000\t0" the first turn skips the tab, reads 1000 and stops at the next tab;
      // the second reads 0, the effective id kept below.
      for (unsigned& value : values) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) return false;
        auto parsed = std::from_chars(line.data() + at, line.data() + line.size(), value);
        if (parsed.ec != std::errc()) return false;
        at = static_cast<std::size_t>(parsed.ptr - line.data());
      }
      info.uid = values[1];
      have_uid = true;
    }
  }
  return have_state && have_uid;
}

// The exe link, without the mark the kernel appends when the file was replaced or removed.
fs::path read_exe(const fs::path& link) {
  std::error_code error;
  auto target = fs::read_symlink(link, error);
  if (error) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  std::string text = target.native();
  // After an update replaced the file, a running process shows "/opt/app (deleted)"; dropping
  // those 10 characters gives "/opt/app", which compares equal to the installed path again.
  if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
  return text;
}

// Marks every descriptor above the standard streams close-on-exec. Runs between fork and
// exec, so only async-signal-safe calls.
void close_inherited_descriptors() {
#ifdef CLOSE_RANGE_CLOEXEC
  // Marking instead of closing keeps the status pipe usable until exec, so a failed exec can still
  // be reported. A kernel without this call or flag returns an error, and the loop below takes
  // over.
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  rlimit limit{};
  rlim_t highest = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < highest)
    highest = limit.rlim_cur;
  for (int fd = 3; static_cast<rlim_t>(fd) < highest; ++fd) {
    int flags = ::fcntl(fd, F_GETFD);
    // Negative flags mean the number is not an open descriptor.
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// Blocked and ignored signals survive exec, so without this reset the new program would start with
// the caller's. SIGKILL and SIGSTOP cannot be changed; those calls fail without effect.
void reset_signals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
}

// The error comes in as an argument because write may change errno. _exit skips the exit handlers
// and stdio buffers copied from the parent, which exit would run and flush a second time.
[[noreturn]] void report_and_exit(int pipe, int error) {
  while (::write(pipe, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

}  // namespace

std::expected<std::vector<ProcessInfo>, std::string> scan_proc(const fs::path& root) {
  std::error_code error;
  fs::directory_iterator listing(root, error);
  if (error) return std::unexpected("could not list " + root.string() + ": " + error.message());
  std::vector<ProcessInfo> table;
  for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
    if (error) return std::unexpected("could not list " + root.string() + ": " + error.message());
    const auto name = listing->path().filename().native();
    if (!all_digits(name)) continue;
    ProcessInfo info;
    // Only digits get this far, so a failure means the number does not fit pid.
    if (std::from_chars(name.data(), name.data() + name.size(), info.pid).ec != std::errc()) continue;
    if (!read_status(listing->path() / "status", info)) continue;  // gone meanwhile
    // A zombie has no exe link to read, so it is listed without a path. A live process with an
    // unreadable link is listed with an empty one.
    if (!info.zombie) info.executable = read_exe(listing->path() / "exe");
    table.push_back(std::move(info));
  }
  return table;
}

std::optional<fs::path> SystemOps::current_executable() {
  auto self = read_exe("/proc/self/exe");
  if (self.empty()) return std::nullopt;
  return self;
}

std::expected<std::vector<ProcessInfo>, std::string> SystemOps::processes() { return scan_proc("/proc"); }

unsigned SystemOps::current_uid() { return ::geteuid(); }

void SystemOps::force_kill(long pid) {
  // Zero would signal the caller's own process group and -1 every process it may signal, so only
  // positive ids pass.
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool SystemOps::is_executable_file(const fs::path& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file qualifies. The type check matters because X_OK
  // on a directory only means it may be searched.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Accepts a file only if it and every folder up to the root belong to root or uid and are not
// writable by group or others. Mode 0755 passes, 0775 does not.
bool is_trusted_executable(const fs::path& path, unsigned uid) {
  // The real path, so that a link in the path cannot point somewhere else later than checked.
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error) return false;
  auto trusted_owner = [uid](const struct stat& info) { return info.st_uid == 0 || info.st_uid == uid; };
  struct stat info {};
  if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !trusted_owner(info) ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || ::access(real.c_str(), X_OK) != 0)
    return false;
  for (fs::path folder = real.parent_path();; folder = folder.parent_path()) {
    // Whoever can write to a folder can swap what lies below it, so one loose ancestor is enough
    // to refuse. The root itself is checked before the loop returns.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !trusted_owner(info) ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return false;
    if (folder == folder.root_path()) return true;
  }
}

std::optional<std::string> SystemOps::process_instance(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  // Entries in environ are separated by NUL bytes. The "=" in the prefix keeps a variable with a
  // longer name from matching.
  const std::string prefix = std::string(kInstanceVariable) + "=";
  for (std::string entry; std::getline(in, entry, '\0');)
    if (entry.starts_with(prefix)) return instance_name_from(std::string_view(entry).substr(prefix.size()));
  return std::nullopt;
}

bool SystemOps::is_trusted_executable(const fs::path& path) { return autostart::is_trusted_executable(path, ::geteuid()); }

void SystemOps::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// The middle child starts a new session and exits at once, so the grandchild is adopted by another
// process and, not being session leader, cannot pick up a controlling terminal by opening one.
// Both children report failures through the pipe.
std::expected<void, IoError> SystemOps::start_detached(const fs::path& program) {
  // Everything the children need is prepared before forking: after it only async-signal-safe
  // calls are allowed.
  std::string file = program.native();
  char* argv[] = {file.data(), nullptr};
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return std::unexpected(IoError::last_os());

  const pid_t child = ::fork();
  if (child < 0) {
    // Taken before the close calls, which could overwrite errno.
    auto error = IoError::last_os();
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return std::unexpected(error);
  }
  if (child == 0) {
    ::close(status_pipe[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) report_and_exit(status_pipe[1], errno);
    if (grandchild > 0) ::_exit(0);
    reset_signals();
    close_inherited_descriptors();
    ::execve(file.c_str(), argv, environ);
    report_and_exit(status_pipe[1], errno);
  }

  ::close(status_pipe[1]);
  int status = 0;
  // Reaps the middle child so that it does not stay behind as a zombie. The grandchild is not
  // waited for.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; an error number arrives when it failed.
  int exec_error = 0;
  ssize_t got;
  // The end of the pipe is seen only once every write end is closed, which is why the parent
  // closed its own first.
  while ((got = ::read(status_pipe[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(status_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) return std::unexpected(IoError::from_os(exec_error));
  return {};
}

SystemOps& system_ops() {
  static SystemOps ops;
  return ops;
}

}  // namespace platform::autostart
