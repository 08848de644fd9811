/*
 * Reports the death of the process in two ways. For a fatal signal, the handler writes a text
 * record from buffers filled at install and then lets the signal end the process; a later run
 * reads the record, removes it and captures the event. For an uncaught exception, the terminate
 * handler builds the event on the spot, flushes it through the client and disarms the signal
 * handler before aborting. Installation fills the buffers first and arms the handler last, and
 * `taken` lets only one thread write a record.
 */
#include "host_crash/fatal_capture.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>

#include "host_crash/fatal_record.hpp"
#include "host_crash/program_symbols.hpp"
#include "platform/signal_stack.hpp"

namespace host_crash {
namespace {

namespace fs = std::filesystem;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int kHandlerFrames = 64;
constexpr const char* kRecordSuffix = ".record";
constexpr const char* kPartialSuffix = ".partial";

// Everything the handler needs, fixed at install: it may not allocate or format paths.
struct Prepared {
  char partial[PATH_MAX] = {};
  char record[PATH_MAX] = {};
  char build_id[130] = {};
  char exe[PATH_MAX] = {};
};
Prepared prepared;
// Set as the last step of the install and cleared by on_terminate(). While it is false, the
// handler only restores the default action and raises the signal again.
std::atomic<bool> armed{false};
// Never reset: the first fatal signal claims the record for the rest of the process.
std::atomic<bool> taken{false};

std::mutex client_mutex;
// Weak, so that the capture does not prolong the client's life. Once the client is gone,
// on_terminate() reports nothing and just aborts.
std::weak_ptr<Client> capture_client;

// Refuses text that does not fit with its terminator instead of cutting it, since a shortened path
// would name another file.
bool copy_text(char* into, std::size_t size, const std::string& text) {
  if (text.size() + 1 > size) return false;
  std::memcpy(into, text.c_str(), text.size() + 1);
  return true;
}

// An output buffer for the handler: no allocation, no stdio, write(2) alone.
class RecordWriter {
 public:
  explicit RecordWriter(int fd) : fd_(fd) {}
  ~RecordWriter() { flush(); }
  RecordWriter& text(const char* s) { return bytes(s, std::strlen(s)); }
  RecordWriter& bytes(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (used_ == sizeof buffer_) flush();
      buffer_[used_++] = s[i];
    }
    return *this;
  }
  // Digits come out lowest first and are written back in reverse. The do loop gives "0" for zero,
  // and 24 places hold the 20 digits of the largest 64-bit value.
  RecordWriter& decimal(unsigned long long value, bool negative = false) {
    char digits[24];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + value % 10); while ((value /= 10) != 0);
    if (negative) bytes("-", 1);
    while (n > 0) bytes(&digits[--n], 1);
    return *this;
  }
  RecordWriter& signed_decimal(long long value) {
    // Negating as unsigned is defined even for the smallest long long, whose positive value does
    // not fit the signed type. For -6 it writes the minus sign and then 6.
    return value < 0 ? decimal(0ULL - static_cast<unsigned long long>(value), true)
                     : decimal(static_cast<unsigned long long>(value));
  }
  // Sixteen digits hold 64 bits; 255 is written as "ff", without prefix or padding.
  RecordWriter& hex(unsigned long long value) {
    char digits[16];
    int n = 0;
    do digits[n++] = "0123456789abcdef"[value & 15]; while ((value >>= 4) != 0);
    while (n > 0) bytes(&digits[--n], 1);
    return *this;
  }
  void flush() {
    // write() may take only part of the buffer, so the loop goes on from where it stopped.
    for (std::size_t done = 0; done < used_;) {
      const auto n = ::write(fd_, buffer_ + done, used_ - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }

 private:
  int fd_;
  char buffer_[2048];
  std::size_t used_ = 0;
};

// Zero on processors other than the two handled here.
std::uint64_t faulting_pc(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uc->uc_mcontext.pc;
#else
  (void)uc;
  return 0;
#endif
}

// The executable lines of /proc/self/maps, as "map <line>".
void write_executable_maps(RecordWriter& out) {
  // Plain open and read, since a stream would allocate inside the signal handler.
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char chunk[1024];
  char line[768];
  std::size_t length = 0;
  bool overlong = false;
  auto finish_line = [&] {
    // "start-end perms ...": the third letter of the permissions says executable.
    const char* space = static_cast<const char*>(std::memchr(line, ' ', length));
    // In "7f00-7f10 r-xp" the space is followed by r, - and x, so the x sits three places after
    // it. An overlong line is left out whole, because a cut path would point to the wrong file.
    if (!overlong && space && space + 3 < line + length && space[3] == 'x')
      out.text("map ").bytes(line, length).text("\n");
    length = 0;
    overlong = false;
  };
  // A line may be split between two reads, so `line` and `length` carry over from one chunk to the
  // next.
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) {
      if (chunk[i] == '\n') finish_line();
      else if (length < sizeof line) line[length++] = chunk[i];
      else overlong = true;
    }
  }
  ::close(fd);
}

void write_record(int signal, const siginfo_t* info, void* context) {
  // Written under the partial name first; O_NOFOLLOW makes the open fail if that name is a
  // symbolic link.
  const int fd = ::open(prepared.partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  {
    // The inner block ends the writer before the descriptor is closed, since its destructor writes
    // out what is still buffered.
    RecordWriter out(fd);
    char name[17] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    // A line break in the thread name would start a new line of the record and garble it.
    for (char& c : name)
      if (c == '\n') c = '?';
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto pc = faulting_pc(context);
    // data() can be used as a C string only because the header is a view of a whole literal.
    out.text(kFatalRecordHeader.data()).text("\n");
    out.text("signal ").decimal(static_cast<unsigned>(signal)).text("\n");
    out.text("code ").signed_decimal(info->si_code).text("\n");
    out.text("address ").hex(reinterpret_cast<std::uintptr_t>(info->si_addr)).text("\n");
    out.text("pc ").hex(pc).text("\n");
    out.text("thread ").decimal(static_cast<unsigned long long>(::syscall(SYS_gettid))).text("\n");
    out.text("name ").text(name).text("\n");
    out.text("time ").signed_decimal(now.tv_sec).text("\n");
    out.text("build ").text(prepared.build_id).text("\n");
    out.text("exe ").text(prepared.exe).text("\n");
    // Static, to keep 64 pointers off the small alternate stack. Sharing it is no problem, as
    // `taken` admits a single writer.
    static void* frames[kHandlerFrames];
    const int count = ::backtrace(frames, kHandlerFrames);
    for (int i = 0; i < count; ++i) out.text("frame ").hex(reinterpret_cast<std::uintptr_t>(frames[i])).text("\n");
    write_executable_maps(out);
    out.text("end\n");
  }
  ::close(fd);
  // Complete or absent: the next start never reads half a record.
  ::rename(prepared.partial, prepared.record);
}

void restore_default(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
  // The exchange lets exactly one thread through, even when several fault at the same moment.
  if (taken.exchange(true)) {
    // Another thread is writing the record; its re-raise ends the process.
    timespec wait{5, 0};
    ::nanosleep(&wait, nullptr);
  } else if (armed.load()) {
    write_record(signal, info, context);
  }
  restore_default(signal);
  // Still blocked here: it arrives as the handler returns and ends the process the default way,
  // both for a fault that the instruction raised and for a signal that was sent.
  ::raise(signal);
}

std::vector<Mapping> executable_maps_now() {
  std::vector<Mapping> maps;
  std::ifstream in("/proc/self/maps");
  for (std::string line; std::getline(in, line);)
    if (auto mapping = read_executable_mapping(line)) maps.push_back(std::move(*mapping));
  return maps;
}

// The returned function shares ownership of the symbols, so it may outlive the caller's pointer.
// Without a symbol table it is empty, and frames are given by file and offset.
NameOwnFrame namer(std::shared_ptr<const std::optional<ProgramSymbols>> symbols) {
  if (!*symbols) return {};
  return [symbols](const Mapping& mapping, std::uint64_t address) { return (*symbols)->name(mapping, address); };
}

// Runs in the terminate handler, not in a signal handler, so it may allocate, read files and
// demangle names.
platform::crash::Event uncaught_exception_event() {
  platform::crash::Exception exception;
  exception.type = "std::terminate";
  // There is no current type when std::terminate was called without an exception; the plain name
  // set above then stays.
  if (const auto* type = abi::__cxa_current_exception_type()) exception.type = demangle(type->name());
  if (auto current = std::current_exception()) {
    try {
      // Throwing it again is the way to reach what(). An exception of another kind keeps its type
      // name but gets no value.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      exception.value = e.what();
    } catch (...) {
    }
  }
  exception.mechanism = unhandled_mechanism("terminate");
  void* frames[kHandlerFrames];
  const int count = ::backtrace(frames, kHandlerFrames);
  std::vector<std::uint64_t> addresses;
  for (int i = 0; i < count; ++i) addresses.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
  const auto maps = executable_maps_now();
  auto symbols = std::make_shared<const std::optional<ProgramSymbols>>(ProgramSymbols::load(prepared.exe));
  exception.stacktrace = platform::crash::Stacktrace{native_frames(addresses, maps, prepared.exe, namer(symbols))};

  platform::crash::Event event;
  event.level = "fatal";
  event.exceptions.push_back(std::move(exception));
  platform::crash::Thread thread;
  thread.id = static_cast<std::uint64_t>(::syscall(SYS_gettid));
  char name[17] = {};
  if (::pthread_getname_np(::pthread_self(), name, sizeof name) == 0 && name[0] != '\0') thread.name = client_text(name);
  thread.crashed = true;
  event.threads.push_back(std::move(thread));
  return event;
}

[[noreturn]] void on_terminate() {
  static std::atomic<bool> once{false};
  // Only the first thread to arrive reports; a later one goes straight to the abort.
  if (!once.exchange(true)) {
    std::shared_ptr<Client> client;
    {
      std::lock_guard lock(client_mutex);
      // The lock covers only taking the pointer, so it is not held during the capture and the
      // flush.
      client = capture_client.lock();
    }
    if (client) {
      client->capture(uncaught_exception_event());
      client->flush();
    }
  }
  // Reported already: the abort that follows leaves no second record.
  armed.store(false);
  // abort() raises SIGABRT, which would otherwise enter on_fatal_signal() first.
  restore_default(SIGABRT);
  std::abort();
}

}  // namespace

void install_fatal_capture(const fs::path& crash_dir, std::shared_ptr<Client> client) {
  // With a disabled client no handler is installed, and the process keeps its usual way of ending.
  if (!client || !client->enabled()) return;
  std::error_code error;
  fs::create_directories(crash_dir, error);
  if (error) return;
  ::chmod(crash_dir.c_str(), 0700);
  // The process id keeps runs apart, as in "fatal-1234.partial", and deliver_fatal_records() reads
  // it back from the name.
  const auto stem = crash_dir / ("fatal-" + std::to_string(::getpid()));
  const auto exe = fs::read_symlink("/proc/self/exe", error);
  // All four texts must fit before any handler is installed. An unreadable program path is kept as
  // an empty text and does not stop the install.
  if (!copy_text(prepared.partial, sizeof prepared.partial, stem.string() + kPartialSuffix) ||
      !copy_text(prepared.record, sizeof prepared.record, stem.string() + kRecordSuffix) ||
      !copy_text(prepared.build_id, sizeof prepared.build_id, running_build_id()) ||
      !copy_text(prepared.exe, sizeof prepared.exe, error ? std::string() : exe.string()))
    return;
  {
    std::lock_guard lock(client_mutex);
    capture_client = client;
  }
  // The first backtrace loads the unwinder; the handler must not be the one to do that.
  void* warm[2];
  ::backtrace(warm, 2);
  // After a stack overflow the thread's own stack has no room left for a handler; SA_ONSTACK below
  // makes the handler use this one.
  platform::install_alternate_signal_stack();
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
  std::set_terminate(on_terminate);
  // Last, once the paths, the client and the handlers are all in place.
  armed.store(true);
}

void deliver_fatal_records(const fs::path& crash_dir, Client& client) {
  // Collected first and handled afterwards, so no file is removed from the folder while it is
  // being listed.
  std::vector<fs::path> records;
  std::error_code error;
  for (fs::directory_iterator it(crash_dir, error), end; !error && it != end; it.increment(error)) {
    const auto path = it->path();
    const auto name = path.filename().string();
    if (!name.starts_with("fatal-") || !it->is_regular_file()) continue;
    if (path.extension() == kRecordSuffix) records.push_back(path);
    // Left by a process that died while writing; one that still runs is writing it now.
    const auto pid = std::atoi(name.c_str() + 6);
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it is gone; a
    // refusal for lack of permission means it still runs, and its file is left alone.
    if (path.extension() == kPartialSuffix && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
      records.push_back(path);
  }
  const auto build_id = running_build_id();
  std::shared_ptr<const std::optional<ProgramSymbols>> symbols;
  for (const auto& path : records) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // Removed before it is parsed, so a record that brings down the reader is not met again at
    // every start.
    fs::remove(path, error);
    // A partial file is only cleaned up, never read as a record.
    const auto record = path.extension() == kRecordSuffix ? read_fatal_record(text.str()) : std::nullopt;
    if (!record) continue;
    // Loaded at the first readable record and shared by the rest, so a start without any skips
    // reading the symbol table.
    if (!symbols) symbols = std::make_shared<const std::optional<ProgramSymbols>>(ProgramSymbols::load("/proc/self/exe"));
    auto event = fatal_event(*record, build_id, namer(symbols));
    // The handler stored the raw thread name, as redaction was not possible there; it is done
    // here, before the event reaches the client.
    for (auto& thread : event.threads)
      if (thread.name) thread.name = client_text(*thread.name);
    client.capture(std::move(event));
  }
}

}  // namespace host_crash
