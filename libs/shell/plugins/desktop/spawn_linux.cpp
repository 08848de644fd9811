#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/plugins/desktop.hpp"

namespace shell::plugins {

Spawner system_spawner() {
  return [](const std::vector<std::string>& argv) -> std::expected<void, std::string> {
    if (argv.empty()) return std::unexpected(std::string("nothing to start"));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
      return std::unexpected(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    // Two forks leave the program as a child of init, so nothing here has to reap it; the
    // pipe carries the errno of a failed exec back and closes by itself on success.
    pid_t middle = fork();
    if (middle == 0) {
      setsid();
      pid_t child = fork();
      if (child == 0) {
        execvp(args[0], args.data());
        int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
      }
      _exit(child < 0 ? 1 : 0);
    }
    close(report[1]);
    if (middle < 0) {
      close(report[0]);
      return std::unexpected(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int e = 0;
    ssize_t got;
    while ((got = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == sizeof e) return std::unexpected("cannot start " + argv[0] + ": " + std::strerror(e));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::unexpected("cannot start " + argv[0]);
    return {};
  };
}

}  // namespace shell::plugins
