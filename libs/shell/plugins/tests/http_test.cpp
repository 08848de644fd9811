// The HTTP plug-in against a loopback HTTPS stand-in whose certificate comes from a CA made for
// this run; the service host names are sent to the stand-in by connect-to rewrites, so the
// scope sees the real names, ports and schemes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "manifest/capabilities.hpp"
#include "platform/log.hpp"
#include "shell/plugins/http.hpp"

namespace shell::plugins {
namespace {

namespace fs = std::filesystem;

// Runs a program to its end and gives its exit status, or -1 if a signal ended it. The arguments
// are taken by value because execvp wants writable, null-terminated strings, and the list itself
// must end in a null pointer.
int run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execvp(args[0], args.data());
    // _exit leaves the child without running the test process's exit handlers or flushing its
    // copied output buffers a second time. 127 is the status shells use for a program that could
    // not be started.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns a temporary folder with the certificates and a node process that serves them. The port
// stays 0 when the server does not come up, which is why tests assert on it before they build a
// client.
class StandIn {
 public:
  fs::path dir;
  int port = 0;

  StandIn() {
    char tmpl[] = "/tmp/corvane-https-XXXXXX";
    dir = mkdtemp(tmpl);
    EXPECT_EQ(run({"bash", CORVANE_STANDINS_DIR "/make-test-ca.sh", dir.string(), "api.sendrel.test",
                   "reports.ledgerhall.test", "other.test"}),
              0);
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // Were the child to keep this writing end, its own standard input could never reach end of
      // file, even after the parent closes its copy.
      close(in[1]);
      close(out[0]);
      execlp("node", "node", CORVANE_STANDINS_DIR "/https-standin.mjs",
             (dir / "server.pem").c_str(), (dir / "server.key").c_str(), nullptr);
      _exit(127);
    }
    close(in[0]);
    // The parent must drop its writing end as well, or the read loop below would hang instead of
    // seeing end of file if the server died before printing a line.
    close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    EXPECT_TRUE(line.starts_with("listening ")) << line;
    // The prefix is ten characters long, so "listening 40123" gives port 40123.
    if (line.starts_with("listening ")) port = std::stoi(line.substr(10));
  }
  ~StandIn() {
    // Closing the pipe is the only signal the server gets to stop, so it has to come before the
    // wait. The folder is removed last, once nothing can be reading the keys in it.
    close(stdin_);
    int status = 0;
    waitpid(pid_, &status, 0);
    fs::remove_all(dir);
  }

  HttpOptions options() const {
    auto to = [&](const std::string& host, int p) {
      return host + ":" + std::to_string(p) + ":127.0.0.1:" + std::to_string(port);
    };
    HttpOptions o;
    o.ca_file = (dir / "ca.pem").string();
    o.connect_to = {to("api.sendrel.test", 443), to("reports.ledgerhall.test", 443),
                    to("other.test", 443), to("api.sendrel.test", 8443)};
    return o;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

UrlScopeCheck manifest_check() {
  return [](const CapabilityScopes& scopes, std::string_view url) {
    return manifest::check_http_url(manifest::Admission{false, scopes.allow, scopes.deny}, url);
  };
}

CapabilityScopes service_scopes() {
  return CapabilityScopes{{nlohmann::json{{"url", "https://api.sendrel.test/*"}},
                           nlohmann::json{{"url", "https://reports.ledgerhall.test/*"}}},
                          {}};
}

// Collects the text of log events for as long as it lives. The dispatcher is global and holds a
// pointer to this object, so the destructor must unhook it before the members go. The mutex is
// there because events may arrive on another thread than the test's.
struct LogCapture {
  std::vector<std::string> lines;
  std::mutex mutex;
  LogCapture() {
    platform::log::set_dispatcher([this](const platform::log::Event& e) {
      std::lock_guard lock(mutex);
      lines.push_back(platform::log::event_text(e));
    });
  }
  ~LogCapture() { platform::log::set_dispatcher({}); }
};

// Turns the callback into a blocking call. The callback refers to the local promise, which is
// valid because get() does not return until a value has been set; a request that is never answered
// would hang the test.
HttpAnswer send(HttpClient& client, std::uint64_t rid) {
  std::promise<HttpAnswer> promise;
  auto answer = promise.get_future();
  client.send({{"rid", rid}}, [&](HttpAnswer a) { promise.set_value(std::move(a)); });
  return answer.get();
}

struct Response {
  nlohmann::ordered_json meta;
  std::string body;
};

// Takes a request through its three steps: fetch checks it and hands out an id, send performs it
// and yields the status and headers, and read_body collects the bytes under the id named in that
// answer. A failure in either of the first two steps is reported and gives an empty Response.
Response request(HttpClient& client, nlohmann::json config) {
  auto rid = client.fetch({{"clientConfig", config}}, service_scopes());
  EXPECT_TRUE(rid) << rid.error();
  if (!rid) return {};
  auto meta = send(client, rid->get<std::uint64_t>());
  EXPECT_TRUE(meta) << meta.error();
  if (!meta) return {};
  auto bytes = client.read_body({{"rid", (*meta)["rid"]}});
  EXPECT_TRUE(bytes);
  std::string body;
  // The body arrives as a JSON list of numbers, one for each byte.
  for (const auto& b : *bytes) body.push_back(static_cast<char>(b.get<int>()));
  return {*meta, body};
}

// Returns a list because a header such as set-cookie may occur more than once. Names are compared
// exactly, so callers pass them in lower case.
std::vector<std::string> header_values(const nlohmann::ordered_json& meta, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& pair : meta["headers"])
    if (pair[0].get<std::string>() == name) values.push_back(pair[1].get<std::string>());
  return values;
}

TEST(HttpPlugin, RefusesEverythingOutsideTheScopeWithTheExactText) {
  HttpClient client(manifest_check());
  for (std::string url : {
           "http://api.sendrel.test/echo",
           "https://other.test/echo",
           "https://api.sendrel.test:8443/echo",
           "ftp://api.sendrel.test/echo",
           "https://api.sendrel.test@other.test/echo",
           "https://user:pw@api.sendrel.test/echo",
           "https://api.sendrel.test:@other.test/",
           "https://other.test#@api.sendrel.test/",
           "https://other.test\\@api.sendrel.test/",
           "https://api.sendrel.test.other.test/echo",
           "https://127.0.0.1/echo",
           "not a url",
       }) {
    auto rid = client.fetch({{"clientConfig", {{"method", "GET"}, {"url", url}}}}, service_scopes());
    ASSERT_FALSE(rid) << url;
    EXPECT_EQ(rid.error(), "url not allowed on the configured scope: " + url);
  }
  // Scopes that list nothing allow nothing, not everything.
  auto rid = client.fetch({{"clientConfig", {{"url", "https://api.sendrel.test/"}}}}, CapabilityScopes{});
  EXPECT_EQ(rid.error(), "url not allowed on the configured scope: https://api.sendrel.test/");
}

TEST(HttpPlugin, RefusesMalformedRequests) {
  HttpClient client(manifest_check());
  // Headers are given both as a list of pairs and as an object. The explicit array() calls matter:
  // the JSON library turns a braced list of pairs that start with a string into an object. The
  // value 300 fails because a byte ends at 255.
  const std::pair<nlohmann::json, std::string> cases[] = {
      {nlohmann::json::object(), "command fetch missing required key clientConfig"},
      {{{"clientConfig", {{"method", "GET"}}}}, "command fetch missing required key clientConfig.url"},
      {{{"clientConfig", {{"url", "https://api.sendrel.test/"}, {"method", "GE T"}}}},
       "invalid HTTP method GE T"},
      {{{"clientConfig",
         {{"url", "https://api.sendrel.test/"},
          {"headers", nlohmann::json::array({nlohmann::json::array({"x-a", "1\r\nx-b: 2"})})}}}},
       "invalid header x-a"},
      // Another site behind the same address, or a body framed differently from what is sent.
      {{{"clientConfig",
         {{"url", "https://api.sendrel.test/"},
          {"headers", nlohmann::json::array({nlohmann::json::array({"HOST", "other.test"})})}}}},
       "the header HOST is set by the program, not by the page"},
      {{{"clientConfig",
         {{"url", "https://api.sendrel.test/"}, {"headers", {{"Transfer-Encoding", "chunked"}}}}}},
       "the header Transfer-Encoding is set by the program, not by the page"},
      {{{"clientConfig",
         {{"url", "https://api.sendrel.test/"}, {"headers", {{"Proxy-Authorization", "Basic x"}}}}}},
       "the header Proxy-Authorization is set by the program, not by the page"},
      {{{"clientConfig", {{"url", "https://api.sendrel.test/"}, {"data", {1, 300}}}}},
       "data must be text or a list of bytes"},
  };
  for (const auto& [args, error] : cases) {
    auto rid = client.fetch(args, service_scopes());
    ASSERT_FALSE(rid) << args.dump();
    EXPECT_EQ(rid.error(), error);
  }
  // Every fetch above was refused, so this client has handed out no ids. An unknown id is still
  // answered through the callback.
  EXPECT_EQ(send(client, 99).error(), "no such request");
}

TEST(HttpPlugin, AllowedRequestsCookiesAndNoRedirects) {
  StandIn standin;
  ASSERT_NE(standin.port, 0);
  // Declared before the client, so it is destroyed after it and is still there for whatever the
  // client logs while shutting down.
  LogCapture log;
  HttpClient client(manifest_check(), standin.options());

  auto echo = request(client, {{"method", "post"},
                               {"url", "https://api.sendrel.test/echo?q=1"},
                               {"headers", nlohmann::json::array({nlohmann::json::array({"x-test", "header-value-42"}),
                                                                   nlohmann::json::array({"content-type", "text/plain"})})},
                               {"data", "payload-body-7"}});
  EXPECT_EQ(echo.meta["status"], 200);
  EXPECT_EQ(echo.meta["statusText"], "OK");
  EXPECT_EQ(echo.body,
            R"({"method":"POST","path":"/echo?q=1","cookie":null,"xTest":"header-value-42","body":"payload-body-7"})");

  // A body does not change the page's method.
  auto get_with_body = request(client, {{"method", "GET"},
                                        {"url", "https://api.sendrel.test/echo"},
                                        {"data", "b"}});
  EXPECT_EQ(get_with_body.body,
            R"({"method":"GET","path":"/echo","cookie":null,"xTest":null,"body":"b"})");

  // Scheme and host match the scope in capitals too, and the bytes 104 and 105 are the text "hi".
  auto office = request(client, {{"url", "HTTPS://REPORTS.LEDGERHALL.TEST/echo"}, {"data", {104, 105}}});
  EXPECT_EQ(office.meta["status"], 200);
  EXPECT_NE(office.body.find(R"("body":"hi")"), std::string::npos) << office.body;

  // The page gets the 302 itself with its location, and the reported address is still the one it
  // asked for.
  auto moved = request(client, {{"url", "https://api.sendrel.test/redirect"}});
  EXPECT_EQ(moved.meta["status"], 302);
  EXPECT_EQ(header_values(moved.meta, "location"), (std::vector<std::string>{"/echo"}));
  EXPECT_EQ(moved.meta["url"], "https://api.sendrel.test/redirect");

  auto set = request(client, {{"url", "https://api.sendrel.test/cookies/set"}});
  EXPECT_EQ(header_values(set.meta, "set-cookie"),
            (std::vector<std::string>{"session=s3cr3t-session; Path=/; Secure; HttpOnly",
                                      "theme=dark; Path=/"}));
  auto shown = request(client, {{"url", "https://api.sendrel.test/cookies/show"}});
  EXPECT_NE(shown.body.find("session=s3cr3t-session"), std::string::npos) << shown.body;
  EXPECT_NE(shown.body.find("theme=dark"), std::string::npos) << shown.body;
  // The jar keeps cookies to the host that set them.
  auto elsewhere = request(client, {{"url", "https://reports.ledgerhall.test/cookies/show"}});
  EXPECT_EQ(elsewhere.body, "");

  std::lock_guard lock(log.mutex);
  // Without this, the loop below would pass on an empty log. The words it looks for include parts
  // of the path and the query, so log lines may not carry those either.
  EXPECT_FALSE(log.lines.empty());
  for (const auto& line : log.lines) {
    for (std::string secret : {"s3cr3t", "payload-body", "header-value", "theme=dark", "q=1", "echo"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

TEST(HttpPlugin, ClearingCookiesDropsOnlyThoseOfTheNamedHost) {
  StandIn standin;
  ASSERT_NE(standin.port, 0);
  HttpClient client(manifest_check(), standin.options());
  // Both hosts set cookies of the same names, so the checks below can only pass if clearing goes
  // by host.
  request(client, {{"url", "https://api.sendrel.test/cookies/set"}});
  request(client, {{"url", "https://reports.ledgerhall.test/cookies/set"}});
  auto refused = client.clear_cookies({{"url", "https://other.test/"}}, service_scopes());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "url not allowed on the configured scope: https://other.test/");
  ASSERT_TRUE(client.clear_cookies({{"url", "https://API.sendrel.test/"}}, service_scopes()));
  EXPECT_EQ(request(client, {{"url", "https://api.sendrel.test/cookies/show"}}).body, "");
  auto kept = request(client, {{"url", "https://reports.ledgerhall.test/cookies/show"}}).body;
  EXPECT_NE(kept.find("session=s3cr3t-session"), std::string::npos) << kept;
  EXPECT_NE(kept.find("theme=dark"), std::string::npos) << kept;
}

TEST(HttpPlugin, WhichJarLinesGoToAHost) {
  struct Case {
    std::string_view line;
    bool goes;
  };
  // The lines are in the Netscape cookie file form, with tabs between the fields. The second field
  // tells whether subdomains get the cookie: "sendrel.test" goes to api.sendrel.test with TRUE but
  // not with FALSE. The #HttpOnly_ prefix marks a cookie, not a comment, and has to be stripped
  // before the host is compared.
  const Case cases[] = {
      {"api.sendrel.test\tFALSE\t/\tTRUE\t0\tsession\tx", true},
      {"#HttpOnly_api.sendrel.test\tFALSE\t/\tTRUE\t0\tsession\tx", true},
      {"API.Sendrel.test\tFALSE\t/\tTRUE\t0\tsession\tx", true},
      {".sendrel.test\tTRUE\t/\tTRUE\t0\tcsrftoken\tx", true},
      {"sendrel.test\tTRUE\t/\tTRUE\t0\tcsrftoken\tx", true},
      {"sendrel.test\tFALSE\t/\tTRUE\t0\tcsrftoken\tx", false},
      {"xsendrel.test\tTRUE\t/\tTRUE\t0\tcsrftoken\tx", false},
      {"other.api.sendrel.test\tFALSE\t/\tTRUE\t0\tsession\tx", false},
      {"reports.ledgerhall.test\tFALSE\t/\tTRUE\t0\tsession\tx", false},
      {"no tabs at all", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cookie_goes_to_host(c.line, "api.sendrel.test"), c.goes) << c.line;
}

TEST(HttpPlugin, UntrustedCertificateAndCancellation) {
  StandIn standin;
  ASSERT_NE(standin.port, 0);
  auto options = standin.options();
  options.ca_file.reset();  // the system's trust store does not know the test CA
  HttpClient strict(manifest_check(), options);
  auto rid = strict.fetch({{"clientConfig", {{"url", "https://api.sendrel.test/echo"}}}}, service_scopes());
  // fetch succeeds because it only checks the request; the certificate is first looked at when
  // send connects.
  ASSERT_TRUE(rid);
  auto answer = send(strict, rid->get<std::uint64_t>());
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("certificate"), std::string::npos) << answer.error();

  HttpClient client(manifest_check(), standin.options());
  rid = client.fetch({{"clientConfig", {{"url", "https://api.sendrel.test/echo"}}}}, service_scopes());
  ASSERT_TRUE(rid);
  EXPECT_TRUE(client.cancel({{"rid", *rid}}));
  // Cancelling before send forgets the request, so its id is then as unknown as one never handed
  // out.
  EXPECT_EQ(send(client, rid->get<std::uint64_t>()).error(), "no such request");

  // Cancelled once answered: the body held for it is let go.
  rid = client.fetch({{"clientConfig", {{"url", "https://api.sendrel.test/echo"}}}}, service_scopes());
  ASSERT_TRUE(rid);
  ASSERT_TRUE(send(client, rid->get<std::uint64_t>()));
  EXPECT_TRUE(client.cancel({{"rid", *rid}}));
  auto body = client.read_body({{"rid", *rid}});
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "no such response");
}

}  // namespace
}  // namespace shell::plugins
