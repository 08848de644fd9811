/*
 * Desktop integration for Linux: opening links, showing notices, writing the clipboard,
 * restarting, reporting deep links and registering a URL scheme. Each plugin's invoke answers the
 * operations it knows through call.responder, with a value or an error text, and passes other
 * names to Plugin::invoke. Work on the desktop goes through callables given to the constructors,
 * and the notice and clipboard work runs on the app's main thread. Restarts are only recorded when
 * asked for and carried out by exit handlers. Links from the first launch and from later launches
 * go through the same filter, scheme_links.
 */
#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/ascii.hpp"
#include "platform/atomic_write.hpp"
#include "platform/fs_ops.hpp"
#include "shell/app.hpp"
#include "shell/plugins/desktop.hpp"

namespace shell::plugins {
namespace {

// A non-object, an absent key and a value that is not a string all give nullopt, so callers report
// each of them as a missing key. An empty string counts as present.
std::optional<std::string> text_arg(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::ascii::equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// One argument of a desktop entry's Exec key: quoted, with the characters the Desktop Entry rules
// reserve escaped, then escaped again as a string value; "%" doubled for the field codes.
std::string exec_argument(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The second pass runs over the quoted form, so the backslashes just added are doubled as well:
  // a$b becomes "a\$b" and then "a\\$b", and one backslash in the path ends as four.
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

// Sets `key` in the [Default Applications] group, keeping every other line as it was.
std::string with_default(std::string_view text, const std::string& key, const std::string& value) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  // getline drops the line ends and the loop at the bottom adds one to every line, so the result
  // ends in a newline even if the input did not.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string group = "[Default Applications]";
  auto start = std::find(lines.begin(), lines.end(), group);
  if (start == lines.end()) {
    // A blank line sets the new group off from earlier text, unless the text is empty or already
    // ends with one.
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(group);
    lines.push_back(key + "=" + value);
  } else {
    // The group runs to the next line that starts with "[" or to the end, so the same key under
    // another group is not touched.
    auto end = std::find_if(start + 1, lines.end(), [](const std::string& l) { return l.starts_with("["); });
    // Spaces before the equals sign are ignored in the comparison, so "key =x" is found too. Lines
    // without an equals sign, such as blank ones, never match.
    auto existing = std::find_if(start + 1, end, [&](const std::string& l) {
      auto eq = l.find('=');
      if (eq == std::string::npos) return false;
      std::string_view k(l.data(), eq);
      while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
      return k == key;
    });
    // The whole line is replaced, old value included. A new key goes directly before the next
    // group's header, or last if no group follows.
    if (existing != end) *existing = key + "=" + value;
    else lines.insert(end, key + "=" + value);
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// An atexit handler takes no arguments, so the data waits here. relaunch_at_exit touches both
// statics before it registers its handler, and exit works in reverse order, so the handler runs
// before they are destroyed.
std::vector<std::string>& relaunch_argv() {
  static std::vector<std::string> argv;
  return argv;
}

std::string& relaunch_program() {
  static std::string path;
  return path;
}

}  // namespace

OpenerPlugin::OpenerPlugin(OpenerCheck check, Spawner spawn)
    : check_(std::move(check)), spawn_(std::move(spawn)) {}

void OpenerPlugin::invoke(App& app, PluginCall call) {
  if (call.operation == "open_url") {
    auto url = text_arg(call.args, "url");
    if (!url) return call.responder.reject(missing_key_text(call.operation, "url"));
    // Without a check every URL is refused; no default lets one through.
    if (!check_) return call.responder.reject("Not allowed to open url " + *url);
    auto allowed = check_(call.scopes, *url);
    if (!allowed) return call.responder.reject(allowed.error());
    // The opener gets the text the check handed back, not the one in the arguments.
    auto started = spawn_({"xdg-open", *allowed});
    return started ? call.responder.resolve(nullptr) : call.responder.reject(started.error());
  }
  if (call.operation == "reveal_item_in_dir") {
    auto path = text_arg(call.args, "path");
    if (!path) return call.responder.reject(missing_key_text(call.operation, "path"));
    std::filesystem::path item(*path);
    std::error_code ec;
    // A relative path is refused because its meaning would depend on the working directory. The
    // error_code overload makes a failed lookup count as absent instead of throwing.
    if (!item.is_absolute() || !std::filesystem::exists(item, ec))
      return call.responder.reject("no such file to show: " + *path);
    // The containing directory is opened, not the item: /home/a/b.txt opens /home/a.
    auto started = spawn_({"xdg-open", item.parent_path().string()});
    return started ? call.responder.resolve(nullptr) : call.responder.reject(started.error());
  }
  Plugin::invoke(app, std::move(call));
}

NoticeSender desktop_notices(std::string app_name) {
  return [app_name = std::move(app_name)](const Notice& notice) -> std::expected<void, std::string> {
    // The service is initialised at the first notice. If that fails, the next notice tries again.
    if (!notify_is_initted() && !notify_init(app_name.c_str()))
      return std::unexpected(std::string("the desktop's notification service is not available"));
    NotifyNotification* n = notify_notification_new(notice.title.c_str(), notice.body.c_str(), nullptr);
    GError* error = nullptr;
    bool shown = notify_notification_show(n, &error);
    g_object_unref(n);
    if (shown) return {};
    // The message belongs to the GError, so it is copied before the error is freed.
    std::string text = error ? error->message : "the notification was not shown";
    if (error) g_error_free(error);
    return std::unexpected(text);
  };
}

NotificationPlugin::NotificationPlugin(NoticeSender send) : send_(std::move(send)) {}

void NotificationPlugin::invoke(App& app, PluginCall call) {
  const auto& op = call.operation;
  // The permission answers are constants; the user is not asked.
  if (op == "is_permission_granted") return call.responder.resolve(true);
  if (op == "request_permission" || op == "permission_state") return call.responder.resolve("granted");
  if (op == "notify" || op == "show") {
    // The fields may sit under "options" or directly in the arguments. The error text names
    // options.title in both cases.
    const auto& options = call.args.is_object() && call.args.contains("options") ? call.args["options"] : call.args;
    auto title = text_arg(options, "title");
    if (!title) return call.responder.reject(missing_key_text(op, "options.title"));
    Notice notice{*title, text_arg(options, "body").value_or("")};
    // The lambda may capture the local notice by reference because its result is needed here
    // before the method goes on.
    auto sent = app.main_thread().call([&] { return send_(notice); });
    return sent ? call.responder.resolve(nullptr) : call.responder.reject(sent.error());
  }
  Plugin::invoke(app, std::move(call));
}

void ClipboardPlugin::invoke(App& app, PluginCall call) {
  if (call.operation != "write_text") return Plugin::invoke(app, std::move(call));
  auto text = text_arg(call.args, "text");
  if (!text) return call.responder.reject(missing_key_text(call.operation, "text"));
  app.main_thread().call([&] {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The length is in bytes of UTF-8, not characters: a single é counts as 2.
    gtk_clipboard_set_text(clipboard, text->c_str(), static_cast<gint>(text->size()));
    // Keeps the text available after the program ends, where a clipboard manager runs.
    gtk_clipboard_store(clipboard);
  });
  call.responder.resolve(nullptr);
}

ProcessPlugin::ProcessPlugin(std::vector<std::string> argv, Relauncher relaunch)
    : argv_(std::move(argv)), relaunch_(std::move(relaunch)) {}

void ProcessPlugin::invoke(App& app, PluginCall call) {
  if (call.operation != "restart") return Plugin::invoke(app, std::move(call));
  if (argv_.empty()) return call.responder.reject(std::string("the program's arguments are unknown"));
  // The order matters: the relaunch is handed over first, then the caller gets its answer, and
  // only then does the exit begin.
  relaunch_(argv_);
  call.responder.resolve(nullptr);
  app.exit(0);
}

// Linux adds " (deleted)" to the link of a running program whose file was removed or replaced, so
// "/opt/app (deleted)" becomes "/opt/app". With no link text the result is the running copy
// itself.
std::string program_on_disk(std::string_view exe_link) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe_link.empty()) return "/proc/self/exe";
  if (exe_link.ends_with(kDeleted)) exe_link.remove_suffix(kDeleted.size());
  return std::string(exe_link);
}

void relaunch_at_exit(std::vector<std::string> argv) {
  // A filled list means the handler is already registered, so argv must hold at least the
  // program's name. A later call only replaces what the handler will read.
  bool first = relaunch_argv().empty();
  relaunch_argv() = std::move(argv);
  // The file at the program's path, not the running copy: after an update or a rollback has
  // replaced the program, the relaunch must start the version now installed.
  std::error_code ec;
  auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
  relaunch_program() = program_on_disk(ec ? std::string() : link.string());
  if (!first) return;
  // At exit the windows, the single-instance lock and its socket are gone, so the new process
  // becomes the first instance instead of handing its launch back to this one.
  std::atexit([] {
    auto& saved = relaunch_argv();
    std::vector<char*> args;
    for (auto& a : saved) args.push_back(a.data());
    args.push_back(nullptr);
    // execv keeps the process id and returns only on failure, in which case the exit simply
    // continues. On success, handlers registered earlier than this one do not run.
    execv(relaunch_program().c_str(), args.data());
  });
}

// Starts another program as a separate process when this one exits. The last call decides which;
// the handler is registered once, and a non-empty saved_program marks that.
void start_detached_at_exit(std::string program, std::vector<std::string> argv) {
  static std::string saved_program;
  static std::vector<std::string> saved_argv;
  const bool first = saved_program.empty();
  saved_program = std::move(program);
  saved_argv = std::move(argv);
  if (!first) return;
  std::atexit([] {
    std::vector<char*> args;
    for (auto& a : saved_argv) args.push_back(a.data());
    args.push_back(nullptr);
    // Double fork: the program is nobody's child here and nothing waits for it.
    const pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      // Both branches leave through _exit, because a plain exit in a forked copy would run the
      // exit handlers again.
      if (::fork() == 0) {
        ::execv(saved_program.c_str(), args.data());
        ::_exit(127);
      }
      ::_exit(0);
    }
    // The middle process ends at once, so this wait is short. If the first fork failed, the exit
    // goes on without starting the program.
    if (child > 0) {
      int status = 0;
      ::waitpid(child, &status, 0);
    }
  });
}

std::vector<std::string> scheme_links(const std::vector<std::string>& args,
                                      const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const auto& arg : args)
    for (const auto& scheme : schemes)
      if (starts_with_ignoring_case(arg, scheme + ":")) {
        // The break lists an argument once even if two schemes match it. The colon is part of the
        // match, so scheme "ab" takes "ab:x" but not "abc:x".
        links.push_back(arg);
        break;
      }
  return links;
}

// The file a path finally names when it is a symbolic link (a list kept with the user's other
// settings and linked into place), so that replacing it keeps the link.
std::filesystem::path link_target(std::filesystem::path path) {
  std::error_code ec;
  // The limit ends a circle of links. A path that does not exist is not a symlink, so it ends the
  // loop and is returned as it stands.
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, ec); ++hops) {
    auto next = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    // A relative target counts from the link's own directory: /a/b/list pointing to ../c/list
    // gives /a/b/../c/list.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

// Writes the desktop entry first and then the default that names it, so the list does not point to
// an entry that failed to be written. For scheme "demo" the entry is demo-handler.desktop and the
// line is x-scheme-handler/demo=demo-handler.desktop. If the second step fails, the entry stays.
std::expected<void, std::string> register_url_scheme(std::string_view scheme,
                                                     const std::filesystem::path& exec,
                                                     const std::filesystem::path& data_home,
                                                     const std::filesystem::path& config_home,
                                                     std::string_view wm_class) {
  std::string desktop_id = std::string(scheme) + "-handler.desktop";
  auto applications = data_home / "applications";
  std::error_code ec;
  std::filesystem::create_directories(applications, ec);
  if (ec) return std::unexpected(applications.string() + ": " + ec.message());
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quillmoor Corvane\n"
      "Exec=" + exec_argument(exec.string()) + " %u\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "MimeType=x-scheme-handler/" + std::string(scheme) + ";\n";
  if (!wm_class.empty()) entry += "StartupWMClass=" + std::string(wm_class) + "\n";
  if (auto written = platform::write_atomically(applications / desktop_id, entry); !written)
    return std::unexpected(written.error().text());
  std::filesystem::create_directories(config_home, ec);
  if (ec) return std::unexpected(config_home.string() + ": " + ec.message());
  const auto list = link_target(config_home / "mimeapps.list");
  // A list that exists but cannot be read is left alone: writing ours would drop its lines.
  auto current = platform::read_file(platform::system_fs_ops(), list);
  if (!current && current.error().kind() != platform::ErrorKind::NotFound)
    return std::unexpected(list.string() + ": " + current.error().text());
  // The mode is read before the write so that it can be put back afterwards. A list that was not
  // there keeps the mode the writer gave it, and failing to restore the mode does not fail the
  // registration.
  const auto mode = std::filesystem::status(list, ec).permissions();
  const bool existed = !ec && current.has_value();
  auto updated = with_default(current.value_or(std::string()),
                              "x-scheme-handler/" + std::string(scheme), desktop_id);
  if (auto written = platform::write_atomically(list, updated); !written)
    return std::unexpected(written.error().text());
  if (existed) std::filesystem::permissions(list, mode, ec);
  return {};
}

// current_ is filtered with the member schemes_, since the parameter has been moved from. schemes_
// must therefore stay declared before current_ in the class.
DeepLinkPlugin::DeepLinkPlugin(std::vector<std::string> schemes, std::vector<std::string> first_launch_args)
    : schemes_(std::move(schemes)), current_(scheme_links(first_launch_args, schemes_)) {}

void DeepLinkPlugin::invoke(App& app, PluginCall call) {
  if (call.operation != "get_current") return Plugin::invoke(app, std::move(call));
  // No links is answered with null, not with an empty list. Links from later launches are not
  // added to current_; they go to the listener.
  if (current_.empty()) return call.responder.resolve(nullptr);
  call.responder.resolve(nlohmann::ordered_json(current_));
}

void DeepLinkPlugin::on_new_urls(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

// Links that arrive while no listener is set are dropped, not queued.
void DeepLinkPlugin::handle_launch(const std::vector<std::string>& args) {
  auto links = scheme_links(args, schemes_);
  if (links.empty()) return;
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    // The listener is copied under the lock and called outside it, so it may itself call
    // on_new_urls without a deadlock.
    listener = listener_;
  }
  if (listener) listener(links);
}

}  // namespace shell::plugins
