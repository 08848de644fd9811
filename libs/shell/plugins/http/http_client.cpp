/*
 * Makes HTTP requests for pages through libcurl, in steps tied together by a request number. fetch
 * checks the arguments and stores a Request, send runs it on a thread of its own, and read_body
 * hands out the bytes and drops the entry; the cancel calls can end this earlier. The requests and
 * the cookie jar live in a State that each transfer thread shares, so they outlast the client if
 * need be. A mutex guards the request map and the sent flag, while atomics carry cancellation and
 * completion between threads. HttpPlugin maps operation names to these calls.
 */
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/ascii.hpp"
#include "platform/log.hpp"
#include "shell/plugins/http.hpp"

namespace shell::plugins {
namespace {

constexpr std::string_view kTarget = "shell::http";
using platform::ascii::equal_ignoring_case;

std::string scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

// Used for methods and header names. Spaces, control characters, separators and bytes above ASCII
// are refused, so neither can break out of its place in the request: "GET" passes, "GE T" does
// not.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c <= 32 || c >= 127) return false;
    if (std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

// Headers that would send the request to another site behind the same address (Host) or
// change how its bytes are framed on the wire; the transfer sets these itself.
bool is_transport_header(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "host", "content-length", "transfer-encoding", "connection", "keep-alive",
      "upgrade", "te", "trailer", "expect"};
  // The prefix covers the whole family, Proxy-Authorization included, without listing each name.
  constexpr std::string_view kProxy = "proxy-";
  if (name.size() >= kProxy.size() && equal_ignoring_case(name.substr(0, kProxy.size()), kProxy))
    return true;
  return std::ranges::any_of(kNames, [&](std::string_view n) { return equal_ignoring_case(name, n); });
}

// A line break would begin another header, and a zero byte would cut the C string given to curl.
// An empty value is accepted.
bool is_header_value(std::string_view s) {
  for (unsigned char c : s)
    if (c == '\r' || c == '\n' || c == 0) return false;
  return true;
}

// Anything but a non-negative integer gives nullopt, which callers treat like an unknown number. A
// negative one would turn into a huge value in the cast.
std::optional<std::uint64_t> rid_of(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_integer()) return std::nullopt;
  auto rid = args["rid"].get<std::int64_t>();
  if (rid < 0) return std::nullopt;
  return static_cast<std::uint64_t>(rid);
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The line end is stripped as well, because curl passes header lines with it.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

// Used as a function-local static, so its constructor runs once even when several threads arrive
// together.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// One cookie jar for every request of the process, in memory only.
class CookieJar {
 public:
  CookieJar() {
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // Transfers on different threads share these cookies, so curl needs a lock around its access.
    // The plus sign turns the lambda into a plain function pointer, which a variadic call
    // requires.
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data, curl_lock_access, void* p) {
      static_cast<CookieJar*>(p)->mutex_.lock();
    });
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data, void* p) {
      static_cast<CookieJar*>(p)->mutex_.unlock();
    });
    // curl keeps this address for the lock callbacks, so the jar must stay where it was built.
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  }
  // Every handle that uses the share must be closed first. Transfers hold the State, and with it
  // the jar, until perform has cleaned up its handle.
  ~CookieJar() { curl_share_cleanup(share_); }
  CURLSH* handle() const { return share_; }

 private:
  CURLSH* share_;
  std::mutex mutex_;
};

// One request and its response. The transfer's thread fills the response fields without a lock;
// other threads may read them only once has_response is true.
struct Request {
  std::string method;
  std::string url;       // as the page gave it
  // Owned by the request and used by curl throughout the transfer, so the request must outlive it.
  CURLU* parsed = nullptr;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::chrono::milliseconds connect_timeout{};
  // Set by the cancelling thread and read by the transfer's thread.
  std::atomic<bool> cancelled{false};
  // Read and written only under State::mutex.
  bool sent = false;
  // The response.
  long status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> response_headers;
  std::string response_body;
  std::atomic<bool> has_response{false};  // set by the transfer's thread
  ~Request() {
    if (parsed) curl_url_cleanup(parsed);
  }
};

}  // namespace

// Held by shared_ptr, so a transfer still running after the client is destroyed keeps what it
// uses.
struct HttpClient::State {
  UrlScopeCheck check;
  HttpOptions options;
  CookieJar jar;
  std::mutex mutex;
  // Numbers only go up, so a late call with an old number cannot reach a newer request.
  std::uint64_t next_rid = 1;
  std::map<std::uint64_t, std::shared_ptr<Request>> requests;

  // Returns shared ownership, so the request stays valid for the caller even if another thread
  // erases the entry.
  std::shared_ptr<Request> find(std::uint64_t rid) {
    std::lock_guard lock(mutex);
    auto it = requests.find(rid);
    return it == requests.end() ? nullptr : it->second;
  }
};

namespace {

// curl calls this once per header line and ends the transfer if the returned size differs from
// what it passed in.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& r = *static_cast<Request*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after an interim 1xx): only the last one counts.
    r.response_headers.clear();
    // The text follows the second space: in "HTTP/1.1 404 Not Found" the spaces are at 8 and 12,
    // which leaves "Not Found". A status line without a second space gives an empty text.
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    r.status_text = second == std::string_view::npos ? "" : trim(line.substr(second + 1));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Only the first colon splits, so a value may contain more of them. Repeated names stay
    // separate entries, and the blank line that ends the headers has no colon and is skipped.
    r.response_headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

// Called for each piece as it arrives; the whole body stays in memory until the request is
// dropped.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Request*>(user)->response_body.append(data, size * count);
  return size * count;
}

// A non-zero result makes curl abort, which is how a cancel reaches a running transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Request*>(user)->cancelled ? 1 : 0;
}

// Runs one transfer to its end on the calling thread. Any HTTP status, 404 included, counts as an
// answer; an error means that the transfer itself failed or was cancelled.
HttpAnswer perform(HttpClient::State& state, Request& r) {
  static CurlGlobal global;
  CURL* curl = curl_easy_init();
  if (!curl) return std::unexpected(std::string("could not start an HTTP transfer"));
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : r.headers)
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  // curl adds "Expect: 100-continue" to larger bodies unless told not to.
  headers = curl_slist_append(headers, "Expect:");
  curl_slist* connect_to = nullptr;
  for (const auto& entry : state.options.connect_to) connect_to = curl_slist_append(connect_to, entry.c_str());

  // The handle that fetch parsed and checked is used directly, so the text is not parsed a second
  // time.
  curl_easy_setopt(curl, CURLOPT_CURLU, r.parsed);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect goes back to the page as it is, because its target has not passed the scope check
  // made in fetch.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Transfers run on several threads, where curl must not use signals for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_SHARE, state.jar.handle());
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, with no file
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (connect_to) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
  if (state.options.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, state.options.ca_file->c_str());
  // HEAD needs its own option: with only the method's name changed, curl would wait for a body
  // that never comes.
  if (r.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  // A body alone would turn the request into a POST: the page's method is named outright.
  else if (r.method != "GET" || r.body) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  if (r.body) {
    // The explicit size lets the body contain zero bytes. curl does not copy the data, so r.body
    // must stay unchanged until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body->data());
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r);
  // curl calls the progress function only when this is switched off, so cancelling depends on it.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &r);
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  CURLcode code = curl_easy_perform(curl);
  char* effective = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
  // The address belongs to the curl handle, so it is copied before the cleanup below.
  std::string url = effective ? effective : r.url;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  // The handle goes first, since it refers to both lists until it is closed.
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  curl_slist_free_all(connect_to);

  // Tested before the code because an aborted transfer also reports a curl error. A cancel that
  // arrives just after success still wins.
  if (r.cancelled) return std::unexpected(std::string(kCancelledText));
  if (code != CURLE_OK) {
    std::string text = error[0] ? error : curl_easy_strerror(code);
    platform::log::warn(kTarget, "http request failed", {{"method", r.method}, {"error", text}});
    return std::unexpected(text);
  }
  platform::log::debug(kTarget, "http request finished",
                       {{"method", r.method}, platform::log::field("status", r.status)});
  // Set only after the status, headers and body are complete, since read_body on another thread
  // relies on it.
  r.has_response = true;
  nlohmann::ordered_json answer;
  answer["status"] = r.status;
  answer["statusText"] = r.status_text;
  answer["url"] = url;
  auto list = nlohmann::ordered_json::array();
  // Pairs instead of an object, so that repeated names such as Set-Cookie survive.
  for (const auto& [name, value] : r.response_headers) list.push_back({name, value});
  answer["headers"] = std::move(list);
  return answer;
}

}  // namespace

HttpClient::HttpClient(UrlScopeCheck check, HttpOptions options)
    : state_(std::make_shared<State>()) {
  state_->check = std::move(check);
  state_->options = std::move(options);
}

// Only flags the transfers and does not wait for them; their threads keep the State alive.
HttpClient::~HttpClient() { cancel_all(); }

// Checks and stores the request without any network traffic and returns its number for send. The
// entry is added last, so a refused call leaves nothing behind.
HttpAnswer HttpClient::fetch(const nlohmann::json& args, const CapabilityScopes& scopes) {
  if (!args.is_object() || !args.contains("clientConfig") || !args["clientConfig"].is_object())
    return std::unexpected(missing_key_text("fetch", "clientConfig"));
  const auto& config = args["clientConfig"];
  if (!config.contains("url") || !config["url"].is_string())
    return std::unexpected(missing_key_text("fetch", "clientConfig.url"));
  auto request = std::make_shared<Request>();
  request->url = config["url"].get<std::string>();
  request->method = config.contains("method") && config["method"].is_string()
                        ? config["method"].get<std::string>()
                        : "GET";
  // Upper case makes "get" match the comparisons with GET and HEAD in perform.
  for (auto& c : request->method) c = platform::ascii::to_upper(c);
  if (!is_token(request->method)) return std::unexpected("invalid HTTP method " + request->method);

  // The URL as curl will read it: a user part is refused outright (it can only mislead a
  // reader about the host), and the scope is checked on the text the page gave and on curl's
  // own reading of it, so the two parsers cannot disagree about where the request goes.
  request->parsed = curl_url();
  if (curl_url_set(request->parsed, CURLUPART_URL, request->url.c_str(), 0) != CURLUE_OK)
    return std::unexpected(scope_refusal(request->url));
  for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    char* value = nullptr;
    // Success means that the part is present, so here it leads to the refusal.
    if (curl_url_get(request->parsed, part, &value, 0) == CURLUE_OK) {
      curl_free(value);
      return std::unexpected(scope_refusal(request->url));
    }
  }
  char* canonical = nullptr;
  curl_url_get(request->parsed, CURLUPART_URL, &canonical, 0);
  std::string curl_reading = canonical ? canonical : "";
  curl_free(canonical);
  // Without a check every URL is refused.
  if (!state_->check) return std::unexpected(scope_refusal(request->url));
  if (auto allowed = state_->check(scopes, request->url); !allowed) return std::unexpected(allowed.error());
  if (!state_->check(scopes, curl_reading)) return std::unexpected(scope_refusal(request->url));

  if (config.contains("headers") && !config["headers"].is_null()) {
    // A list of [name, value] pairs keeps repeated names; an object of names is read too.
    std::vector<std::pair<nlohmann::json, nlohmann::json>> pairs;
    const auto& given = config["headers"];
    if (given.is_object()) {
      for (const auto& [name, value] : given.items()) pairs.emplace_back(name, value);
    } else if (given.is_array()) {
      for (const auto& pair : given) {
        if (!pair.is_array() || pair.size() != 2)
          return std::unexpected(std::string("headers must be a list of [name, value] pairs"));
        pairs.emplace_back(pair[0], pair[1]);
      }
    } else {
      return std::unexpected(std::string("headers must be a list of [name, value] pairs"));
    }
    // Both shapes have become pairs by now, so the same tests apply to each. Numbers and other
    // types are refused, not turned into text.
    for (const auto& [name_json, value_json] : pairs) {
      if (!name_json.is_string() || !value_json.is_string())
        return std::unexpected(std::string("headers must be a list of [name, value] pairs"));
      auto name = name_json.get<std::string>();
      auto value = value_json.get<std::string>();
      if (!is_token(name) || !is_header_value(value))
        return std::unexpected("invalid header " + name);
      if (is_transport_header(name))
        return std::unexpected("the header " + name + " is set by the program, not by the page");
      request->headers.emplace_back(std::move(name), std::move(value));
    }
  }
  // Missing and null both mean no body. Empty text gives a body of length 0, which perform still
  // treats as one.
  if (config.contains("data") && !config["data"].is_null()) {
    const auto& data = config["data"];
    if (data.is_string()) {
      request->body = data.get<std::string>();
    } else if (data.is_array()) {
      std::string bytes;
      for (const auto& b : data) {
        // The range is tested before the cast, so 256 is refused instead of wrapping to 0.
        if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
          return std::unexpected(std::string("data must be text or a list of bytes"));
        bytes.push_back(static_cast<char>(b.get<std::int64_t>()));
      }
      request->body = std::move(bytes);
    } else {
      return std::unexpected(std::string("data must be text or a list of bytes"));
    }
  }
  // The page can shorten the limit but not extend it: with 10000 ms configured, 5000 gives 5000
  // and 60000 stays at 10000. Zero and negative values are ignored.
  request->connect_timeout = state_->options.connect_timeout;
  if (config.contains("connectTimeout") && config["connectTimeout"].is_number_integer() &&
      config["connectTimeout"].get<std::int64_t>() > 0)
    request->connect_timeout = std::min(request->connect_timeout,
                                        std::chrono::milliseconds(config["connectTimeout"].get<std::int64_t>()));
  std::lock_guard lock(state_->mutex);
  auto rid = state_->next_rid++;
  state_->requests.emplace(rid, std::move(request));
  return nlohmann::ordered_json(rid);
}

// Calls done once on each path: on the caller's thread when the request is refused, otherwise on
// the transfer's thread.
void HttpClient::send(const nlohmann::json& args, std::function<void(HttpAnswer)> done) {
  auto rid = rid_of(args);
  auto request = rid ? state_->find(*rid) : nullptr;
  if (!request) return done(std::unexpected(std::string("no such request")));
  {
    // Testing and setting the flag under one lock keeps two calls from both starting the same
    // request.
    std::lock_guard lock(state_->mutex);
    if (request->sent) return done(std::unexpected(std::string("the request was already sent")));
    request->sent = true;
  }
  // The thread is detached, so it captures shared pointers to the state and the request, not this
  // client.
  std::thread([state = state_, request, rid = *rid, done = std::move(done)] {
    auto answer = perform(*state, *request);
    // A failed request has no body to fetch, so its entry goes now. A successful one stays until
    // its body is read or cancelled.
    if (!answer) {
      std::lock_guard lock(state->mutex);
      state->requests.erase(rid);
    } else {
      (*answer)["rid"] = rid;
    }
    done(std::move(answer));
  }).detach();
}

HttpAnswer HttpClient::read_body(const nlohmann::json& args) {
  auto rid = rid_of(args);
  auto request = rid ? state_->find(*rid) : nullptr;
  if (!request || !request->has_response) return std::unexpected(std::string("no such response"));
  auto bytes = nlohmann::ordered_json::array();
  // The unsigned type makes the byte 0xFF come out as 255 and not as -1.
  for (unsigned char c : request->response_body) bytes.push_back(c);
  // A body can be read once; the next call with this number finds no response.
  std::lock_guard lock(state_->mutex);
  state_->requests.erase(*rid);
  return bytes;
}

// An unknown number is not an error, so cancelling a request that has already ended also answers
// null.
HttpAnswer HttpClient::cancel(const nlohmann::json& args) {
  auto rid = rid_of(args);
  auto request = rid ? state_->find(*rid) : nullptr;
  if (request) {
    request->cancelled = true;
    // A transfer in flight ends on its own and drops the request; one not sent yet, or already
    // answered and its body never to be read, would otherwise stay for the process's life.
    std::lock_guard lock(state_->mutex);
    if (!request->sent || request->has_response) state_->requests.erase(*rid);
  }
  return nullptr;
}

// Drops a response whose body is not wanted. It sets no cancel flag, so a transfer still running
// goes on to its end.
HttpAnswer HttpClient::cancel_body(const nlohmann::json& args) {
  if (auto rid = rid_of(args)) {
    std::lock_guard lock(state_->mutex);
    state_->requests.erase(*rid);
  }
  return nullptr;
}

// Reads a line of curl's cookie list, which starts with the domain, a tab and TRUE or FALSE for
// subdomains. The host must already be in lower case. Domain ".shop.test" covers "a.shop.test",
// but not "myshop.test", where the character before the match is y and not a dot.
bool cookie_goes_to_host(std::string_view line, std::string_view host) {
  constexpr std::string_view kHttpOnly = "#HttpOnly_";
  // curl marks HttpOnly cookies with this prefix; left in place, it would be taken as part of the
  // domain.
  if (line.starts_with(kHttpOnly)) line.remove_prefix(kHttpOnly.size());
  auto tab = line.find('\t');
  if (tab == std::string_view::npos) return false;
  std::string domain(line.substr(0, tab));
  for (auto& c : domain) c = platform::ascii::to_lower(c);
  auto rest = line.substr(tab + 1);
  bool subdomains = rest.starts_with("TRUE");
  if (domain.starts_with('.')) {
    domain.erase(0, 1);
    subdomains = true;
  }
  if (domain.empty()) return false;
  if (host == domain) return true;
  return subdomains && host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

// Removes the cookies that would go to the host of the given URL, after the same kind of scope
// check as fetch makes.
HttpAnswer HttpClient::clear_cookies(const nlohmann::json& args, const CapabilityScopes& scopes) {
  if (!args.is_object() || !args.contains("url") || !args["url"].is_string())
    return std::unexpected(missing_key_text("clear_cookies", "url"));
  auto url = args["url"].get<std::string>();
  if (!state_->check) return std::unexpected(scope_refusal(url));
  if (auto allowed = state_->check(scopes, url); !allowed) return std::unexpected(allowed.error());
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  char* host_part = nullptr;
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host_part, 0) != CURLUE_OK)
    return std::unexpected(scope_refusal(url));
  std::string host = host_part;
  curl_free(host_part);
  // cookie_goes_to_host lowers only the cookie's domain, so the host is lowered here.
  for (auto& c : host) c = platform::ascii::to_lower(c);

  static CurlGlobal global;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(std::string("could not reach the cookie jar"));
  // Joining the shared jar makes this handle list and change the cookies of all requests, though
  // it makes none itself.
  curl_easy_setopt(curl.get(), CURLOPT_SHARE, state_->jar.handle());
  curl_easy_setopt(curl.get(), CURLOPT_COOKIEFILE, "");
  // The jar has no way to drop one host's cookies: keep the others, empty it, put them back.
  curl_slist* listing = nullptr;
  curl_easy_getinfo(curl.get(), CURLINFO_COOKIELIST, &listing);
  std::vector<std::string> kept;
  for (auto* item = listing; item; item = item->next)
    if (!cookie_goes_to_host(item->data, host)) kept.emplace_back(item->data);
  curl_slist_free_all(listing);
  // This empties the whole jar, so the lines to keep must have been copied before it.
  curl_easy_setopt(curl.get(), CURLOPT_COOKIELIST, "ALL");
  for (const auto& line : kept) curl_easy_setopt(curl.get(), CURLOPT_COOKIELIST, line.c_str());
  return nullptr;
}

// Transfers notice the flag at their next progress call. The entries stay in the map here.
void HttpClient::cancel_all() {
  std::lock_guard lock(state_->mutex);
  for (auto& [rid, request] : state_->requests) request->cancelled = true;
}

HttpPlugin::HttpPlugin(UrlScopeCheck check, HttpOptions options)
    : client_(std::move(check), std::move(options)) {}

void HttpPlugin::invoke(App& app, PluginCall call) {
  auto answer_with = [](Responder& responder, HttpAnswer answer) {
    answer ? responder.resolve(std::move(*answer)) : responder.reject(std::move(answer.error()));
  };
  const auto& op = call.operation;
  if (op == "fetch") return answer_with(call.responder, client_.fetch(call.args, call.scopes));
  if (op == "fetch_read_body") return answer_with(call.responder, client_.read_body(call.args));
  if (op == "fetch_cancel") return answer_with(call.responder, client_.cancel(call.args));
  if (op == "fetch_cancel_body") return answer_with(call.responder, client_.cancel_body(call.args));
  if (op == "clear_cookies")
    return answer_with(call.responder, client_.clear_cookies(call.args, call.scopes));
  if (op == "fetch_send") {
    // std::function may copy its target, so the responder is shared and each copy answers through
    // the same one.
    auto responder = std::make_shared<Responder>(std::move(call.responder));
    client_.send(call.args, [responder, answer_with](HttpAnswer answer) {
      answer_with(*responder, std::move(answer));
    });
    return;
  }
  Plugin::invoke(app, std::move(call));
}

// Tells transfers still running at exit to stop, without waiting for them.
void HttpPlugin::exiting(App&) { client_.cancel_all(); }

}  // namespace shell::plugins
