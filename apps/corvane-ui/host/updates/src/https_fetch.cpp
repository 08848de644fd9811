/*
 * Performs HTTPS requests with libcurl: a GET that collects a body of limited size in memory, and
 * a POST that answers only the status. Both set up their handle through the same configuration. In
 * a GET, libcurl calls the header callback, which notes the announced length, and then the body
 * callback, which tests status and size before storing each chunk; both work on one Transfer that
 * lives for the call. Afterwards the GET turns libcurl's result and that state into one error text
 * or the finished body.
 */
#include "host_updates/https_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>

namespace host_updates {
namespace {

// State shared between https_get and its two callbacks. `status` is filled in by the body callback
// and read again after the transfer, as an answer without a body never reaches that callback.
struct Transfer {
  std::uint64_t cap = 0;
  const ChunkCallback* on_chunk = nullptr;
  CURL* easy = nullptr;
  FetchedBody body;
  long status = 0;
  std::optional<std::string> refused;  // why the write callback stopped the transfer
};

// Line ends are cut only at the back, where libcurl leaves the CR LF of a header line: " 42\r\n"
// becomes "42".
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Only `text` is lowered, so `prefix` must already be in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Each response of a redirect chain starts again with its status line.
  if (line.starts_with("HTTP/")) transfer.body.announced.reset();
  constexpr std::string_view kLength = "content-length:";
  // A length that is not a plain number leaves `announced` empty, and the comparisons with it are
  // then skipped; the cap still holds.
  if (starts_with_nocase(line, kLength)) transfer.body.announced = plain_decimal(trim(line.substr(kLength.size())));
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.status);
  // An error page is not collected. `refused` stays empty here, so https_get reports the HTTP
  // status instead of a size problem.
  if (transfer.status != 200) return CURL_WRITEFUNC_ERROR;
  // Counts the chunk before storing it, so the body never grows past either bound. With a cap of
  // 100 and 90 bytes held, a chunk of 10 is taken and one of 11 stops the transfer.
  const std::uint64_t after = transfer.body.bytes.size() + std::uint64_t(length);
  if (transfer.body.announced && after > *transfer.body.announced) {
    transfer.refused = "the server sent more than the " + std::to_string(*transfer.body.announced) +
                       " bytes it announced";
    return CURL_WRITEFUNC_ERROR;
  }
  if (after > transfer.cap) {
    transfer.refused = "the answer is larger than the " + std::to_string(transfer.cap) + " bytes allowed";
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.body.bytes.insert(transfer.body.bytes.end(), data, data + length);
  // Passes the size of this chunk, not the sum so far; a caller showing progress has to add them
  // up.
  if (transfer.on_chunk && *transfer.on_chunk) (*transfer.on_chunk)(length, transfer.body.announced);
  return length;
}

// Both requests call this first; call_once keeps threads that start together from initializing
// libcurl twice.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<std::uint64_t> plain_decimal(std::string_view text) {
  // Signs, spaces and an empty text are refused rather than read in part: "12" gives 12, "+12" and
  // "12a" give none.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Catches numbers too large for 64 bits: 18446744073709551616 gives none instead of a wrapped
  // value.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using List = std::unique_ptr<struct curl_slist, decltype(&curl_slist_free_all)>;

// The returned owner must outlive the transfer, since libcurl keeps the pointer and does not copy
// the list. No lines give a null list.
List list_of(const std::vector<std::string>& lines) {
  struct curl_slist* list = nullptr;
  for (const auto& line : lines) list = curl_slist_append(list, line.c_str());
  return List(list, curl_slist_free_all);
}

// HTTPS only, redirects included; the options' timeouts, CA and rewrites.
void configure(CURL* e, const std::string& url, const FetchOptions& options, char* error,
               struct curl_slist* connect_to) {
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  // Together with the next option this ends a transfer that stays below one byte per second for
  // the stall time. There is no limit on the total time, so a slow but steady download can finish.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
  // Without decoding, the bytes counted in the body callback are comparable with the
  // Content-Length header.
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, nullptr);  // the body's bytes as the server sent them
  if (options.ca_file) curl_easy_setopt(e, CURLOPT_CAINFO, options.ca_file->c_str());
  if (connect_to) curl_easy_setopt(e, CURLOPT_CONNECT_TO, connect_to);
}

// Claims to have taken everything, so the transfer goes on; without a write callback libcurl would
// print the answer to standard output.
std::size_t drop_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

std::expected<long, std::string> https_post(const std::string& url, const std::vector<std::string>& headers,
                                            std::string_view body, const FetchOptions& options) {
  global_init();
  Easy easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return std::unexpected("could not start an HTTPS transfer");
  char error[CURL_ERROR_SIZE] = {};
  const auto connect_to = list_of(options.connect_to);
  const auto header_list = list_of(headers);
  CURL* e = easy.get();
  configure(e, url, options, error, connect_to.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
  // The view need not end in a zero byte, so the length is given explicitly. libcurl does not copy
  // the body, which must stay valid until the transfer ends.
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, drop_body);
  const CURLcode done = curl_easy_perform(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  if (done == CURLE_UNSUPPORTED_PROTOCOL) return std::unexpected("only HTTPS addresses are fetched: " + url);
  if (done != CURLE_OK) return std::unexpected(std::string(error[0] ? error : curl_easy_strerror(done)));
  // Any HTTP status counts as success here, 404 or 500 included, and the caller has to judge it.
  // Redirects are not followed, so a 302 is answered as 302.
  return status;
}

std::expected<FetchedBody, std::string> https_get(const std::string& url, const FetchOptions& options,
                                                  std::uint64_t cap, const ChunkCallback& on_chunk) {
  global_init();
  Easy easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return std::unexpected("could not start an HTTPS transfer");
  Transfer transfer;
  transfer.cap = cap;
  transfer.on_chunk = &on_chunk;
  transfer.easy = easy.get();
  char error[CURL_ERROR_SIZE] = {};

  const auto connect_to = list_of(options.connect_to);
  CURL* e = easy.get();
  configure(e, url, options, error, connect_to.get());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);

  const CURLcode done = curl_easy_perform(e);
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &transfer.status);
  // Comes first because libcurl itself would only report a write error, which says nothing about
  // the size.
  if (transfer.refused) return std::unexpected(*transfer.refused);
  if (done == CURLE_UNSUPPORTED_PROTOCOL) return std::unexpected("only HTTPS addresses are fetched: " + url);
  // A write error is accepted here because the body callback causes one for any status but 200; an
  // error answer with no body ends as CURLE_OK. Other failures, such as a timeout, keep libcurl's
  // own text.
  if (transfer.status != 0 && transfer.status != 200 && (done == CURLE_OK || done == CURLE_WRITE_ERROR))
    return std::unexpected("the server answered HTTP status " + std::to_string(transfer.status));
  if (done == CURLE_PARTIAL_FILE) {
    return std::unexpected("the transfer broke off after " + std::to_string(transfer.body.bytes.size()) +
                           " bytes" +
                           (transfer.body.announced ? " of " + std::to_string(*transfer.body.announced) : ""));
  }
  // The buffer holds the more detailed message but may be empty, in which case the general text
  // for the code is used.
  if (done != CURLE_OK) return std::unexpected(std::string(error[0] ? error : curl_easy_strerror(done)));
  // A last comparison even when libcurl reports success, so a body shorter than announced is not
  // handed on as whole.
  if (transfer.body.announced && transfer.body.bytes.size() != *transfer.body.announced) {
    return std::unexpected("the transfer broke off after " + std::to_string(transfer.body.bytes.size()) +
                           " bytes of " + std::to_string(*transfer.body.announced));
  }
  return std::move(transfer.body);
}

}  // namespace host_updates
