// quillmoor-corvaned: the native face of the service stand-in. It stays the parent of the Node
// process that runs the stand-in, so a process scan finds it by this executable's name; it passes
// signals on, exits with the child's status, and the child dies with it even on SIGKILL.
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#ifndef CORVANE_SERVICE_SIM_DIR
#error "CORVANE_SERVICE_SIM_DIR must name the stand-in's source folder"
#endif
#ifndef CORVANE_NODE_MODULES
#error "CORVANE_NODE_MODULES must name the node_modules folder that holds tsx"
#endif
#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must name the build's version"
#endif

namespace {

constexpr int forwarded_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

bool is_executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::optional<std::string> find_node() {
  if (const char* explicit_node = std::getenv("CORVANE_NODE"); explicit_node && *explicit_node) {
    return std::string(explicit_node);
  }
  const char* path_env = std::getenv("PATH");
  std::string dirs = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/node";
      if (is_executable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Node takes the loader as a URL; keep it valid for any folder name.
std::string file_url(const std::string& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

}  // namespace

int main(int argc, char** argv) {
  const auto node = find_node();
  if (!node) {
    std::fprintf(stderr, "quillmoor-corvaned: node not found on PATH (set CORVANE_NODE)\n");
    return 127;
  }
  const std::string script = std::string(CORVANE_SERVICE_SIM_DIR) + "/src/main.ts";
  const std::string loader = std::string(CORVANE_NODE_MODULES) + "/tsx/dist/loader.mjs";

  // Signals wait in a queue until the child exists, so none is lost between fork and the loop.
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  for (int sig : forwarded_signals) sigaddset(&watched, sig);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &watched, &previous);

  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("quillmoor-corvaned: fork");
    return 126;
  }
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);  // the launcher died before the line above
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    // The focus watcher is built beside this launcher; the stand-in runs it when there is a display.
    char self[4096];
    if (const auto n = readlink("/proc/self/exe", self, sizeof self - 1); n > 0) {
      std::string watcher(self, static_cast<std::size_t>(n));
      watcher = watcher.substr(0, watcher.rfind('/') + 1) + "quillmoor-focus-watcher";
      setenv("CORVANE_FOCUS_WATCHER", watcher.c_str(), 0);
    }
    std::vector<std::string> args = {*node, "--import", file_url(loader), script};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // Started by the program (with no arguments), it is the service of the build it came with,
    // and takes the extra options that with-service passes, so a service the program starts or
    // restarts is the one scripts/run or a test asked for.
    if (argc == 1) {
      for (const char* option : {"--daemon-version", "--supported-max"}) {
        args.emplace_back(option);
        args.emplace_back(CORVANE_VERSION);
      }
      if (const char* extra = std::getenv("CORVANE_SERVICE_SIM_ARGS")) {
        std::string words(extra);
        for (std::size_t at = 0; (at = words.find_first_not_of(' ', at)) != std::string::npos;) {
          const auto end = words.find(' ', at);
          args.emplace_back(words.substr(at, end == std::string::npos ? std::string::npos : end - at));
          at = end;
        }
      }
    }
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execv(node->c_str(), cargs.data());
    std::fprintf(stderr, "quillmoor-corvaned: cannot run %s: %s\n", node->c_str(), std::strerror(errno));
    _exit(127);
  }

  for (;;) {
    siginfo_t info{};
    const int sig = sigwaitinfo(&watched, &info);
    if (sig < 0) {
      if (errno == EINTR) continue;
      std::perror("quillmoor-corvaned: sigwaitinfo");
      kill(child, SIGKILL);
      return 126;
    }
    if (sig != SIGCHLD) {
      kill(child, sig);
      continue;
    }
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done != child) continue;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
  }
}
