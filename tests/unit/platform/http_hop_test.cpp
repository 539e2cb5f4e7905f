/*
 * Tests http_get_hop and resolve_location. http_get_hop sends one GET for a parsed url and returns
 * only the status and first Location of the final response head. It follows no redirect and reads
 * no body. resolve_location makes a Location value absolute against the answering address. Most
 * tests start a local_http_server on loopback whose handler reads the request head and sends a
 * scripted answer, then check the recorded request bytes or the returned head. Timing tests bound
 * elapsed time against probe_timeouts, and a spawned openssl s_server covers certificate checks.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "platform/http.h"
#include "platform/url.h"
#include "unit/local_http_server.h"

// Passed to posix_spawnp so the openssl child runs with this process's environment.
extern char** environ;

namespace vandrel::platform {
namespace {

using namespace std::chrono_literals;
using test_support::answer_head;
using test_support::local_http_server;
using test_support::server_connection;
using clock_type = std::chrono::steady_clock;

// A connect deadline of 800 ms and a read time-out of 1200 ms, as the time bounds below assume:
// read failures take at least 1.15 s, an unanswered connect at least 0.75 s, and a refusal under
// 0.7 s.
constexpr http_timeouts probe_timeouts{800ms, 1200ms};

// A failed parse is recorded as a test failure but still yields an empty url, so the test goes on
// and the hop fails on it.
url parsed(std::string_view text) {
  result<url> address = parse_url(text);
  EXPECT_TRUE(address) << text;
  return address.value_or(url{});
}

// The answer is captured by value because the handler runs after reply has returned; the request
// head is read before anything is sent.
local_http_server::handler reply(std::string answer) {
  return [answer](server_connection& c) {
    c.read_head();
    c.send(answer);
  };
}

// Returns a double so the bounds can be fractional seconds such as 1.15.
double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The userinfo is percent-decoded before Basic encoding ("us%65r:p%40ss%20w" gives "user:p@ss w").
// The path's space is sent as %20, %7E and %2F stay as written, and the fragment is never sent.
TEST(HttpHop, SendsExactlyTheRequestLineAndHeadersOfTheWireFormat) {
  local_http_server server(reply(answer_head(200)));
  ASSERT_TRUE(server.listening());
  const url address =
      parsed("http://us%65r:p%40ss%20w@" + server.authority() + "/a b/%7Ec?x=1&y=%2F#fragment");
  ASSERT_TRUE(http_get_hop(address, probe_timeouts));

  const std::string credentials = "user:p@ss w";
  // g_base64_encode allocates the string, which is released with g_free once it has been copied
  // into expected.
  gchar* encoded =
      g_base64_encode(reinterpret_cast<const guchar*>(credentials.data()), credentials.size());
  const std::string expected =
      "GET /a%20b/%7Ec?x=1&y=%2F HTTP/1.1\r\n"
      "Host: " +
      server.authority() +
      "\r\n"
      "User-Agent: " +
      http_user_agent() +
      "\r\n"
      "Accept: */*\r\n"
      "Authorization: Basic " +
      std::string(encoded) + "\r\n\r\n";
  g_free(encoded);
  // Exactly one recorded request: a success needs no retry.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0], expected);
}

// A bare "?" with an empty query is dropped from the request line, and without a user there is no
// Authorization line.
TEST(HttpHop, SendsNoAuthorizationWithoutUserInformationAndNoQueryMarkWhenEmpty) {
  local_http_server server(reply(answer_head(204)));
  ASSERT_TRUE(http_get_hop(parsed(server.origin() + "/p?"), probe_timeouts));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0], "GET /p HTTP/1.1\r\nHost: " + server.authority() +
                                      "\r\nUser-Agent: " + http_user_agent() +
                                      "\r\nAccept: */*\r\n\r\n");
}

// A single product token such as curl/ followed by something, with no spaces or comments.
TEST(HttpHop, UserAgentIsTheClientsProductToken) {
  const std::string agent = http_user_agent();
  EXPECT_TRUE(agent.starts_with("curl/")) << agent;
  EXPECT_GT(agent.size(), 5u);
  EXPECT_EQ(agent.find(' '), std::string::npos);
}

// Port 80, whether left implicit or written as :80, must give a Host line without a port. Binding
// port 80 may fail if it is busy or not permitted, so several loopback addresses are tried, and
// the test is skipped if none works.
TEST(HttpHop, HostHeaderNamesThePortOnlyWhenItIsNotTheDefault) {
  // Port 80 needs a free loopback address; try a few of 127.0.0.0/8.
  for (int last = 77; last < 87; ++last) {
    const std::string address = "127.0.0." + std::to_string(last);
    local_http_server server(reply(answer_head(200)), address, 80);
    // This address could not be bound; the next one is tried.
    if (!server.listening()) continue;
    ASSERT_TRUE(http_get_hop(parsed("http://" + address + "/"), probe_timeouts));
    ASSERT_TRUE(http_get_hop(parsed("http://" + address + ":80/"), probe_timeouts));
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& head : requests) {
      EXPECT_NE(head.find("\r\nHost: " + address + "\r\n"), std::string::npos) << head;
    }
    // The first address that binds is enough.
    return;
  }
  GTEST_SKIP() << "no loopback address with a free port 80";
}

TEST(HttpHop, LooksNamesUpAndSendsTheLowerCaseHost) {
  local_http_server server(reply(answer_head(200)));
  // parse_url lower-cases the scheme and host but keeps the path's case, as the href check shows.
  const url address = parsed("HTTP://LocalHost:" + std::to_string(server.port()) + "/Path");
  EXPECT_EQ(address.href, "http://localhost:" + std::to_string(server.port()) + "/Path");
  result<http_response_head> head = http_get_hop(address, probe_timeouts);
  ASSERT_TRUE(head) << head.error().message;
  EXPECT_EQ(head->status, 200);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].starts_with(
      "GET /Path HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port()) + "\r\n"));
}

// A server's whole answer and the head that the hop reports for it.
struct head_case {
  std::string answer;
  int status;
  // nullopt means the head must report no Location at all.
  std::optional<std::string> location;
};

// A server per case, so no answer or recorded request carries over to the next.
void expect_heads(std::span<const head_case> cases) {
  for (const head_case& c : cases) {
    local_http_server server(reply(c.answer));
    result<http_response_head> head = http_get_hop(parsed(server.origin() + "/"), probe_timeouts);
    ASSERT_TRUE(head) << c.answer << head.error().message;
    EXPECT_EQ(head->status, c.status) << c.answer;
    EXPECT_EQ(head->location, c.location) << c.answer;
  }
}

TEST(HttpHop, ReportsTheStatusAndTheFirstLocationOfTheHead) {
  // Header names match in any case, spaces around the value are trimmed ("   /next " gives
  // "/next"), and only the first Location counts. X-Location is another header, and an HTTP/1.0
  // status line is accepted.
  const head_case cases[] = {
      {answer_head(302, "LOCATION:   /next \r\nLocation: /second\r\n"), 302, "/next"},
      {answer_head(302), 302, std::nullopt},
      {answer_head(500, "X-Location: /no\r\n"), 500, std::nullopt},
      {"HTTP/1.0 404 Not Found\r\nlocation: /x\r\n\r\n", 404, "/x"},
  };
  expect_heads(cases);
}

// Interim answers come before the real one and are passed over; 101 is not one.
TEST(HttpHop, InterimAnswersArePassedOverForTheFinalOne) {
  // The Location inside this 103 head must not leak into the final head, which is why the 200 and
  // 404 cases expect none.
  const std::string early_hints =
      "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\nLocation: /early\r\n\r\n";
  // Any 1xx other than 101, even the unassigned 199, is skipped; 101 ends the search and is
  // returned as the result.
  const head_case cases[] = {
      {"HTTP/1.1 100 Continue\r\n\r\n" + answer_head(200), 200, std::nullopt},
      {early_hints + answer_head(200), 200, std::nullopt},
      {early_hints + answer_head(404), 404, std::nullopt},
      {"HTTP/1.1 102 Processing\r\n\r\n" + early_hints + early_hints +
           answer_head(302, "Location: /final\r\n"),
       302, "/final"},
      {"HTTP/1.1 199 Unknown\r\n\r\n" + answer_head(204), 204, std::nullopt},
      // Switching protocols without an upgrade request: reported as it is, so
      // the caller fails it like any status outside 2xx.
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", 101,
       std::nullopt},
  };
  expect_heads(cases);
}

// A connection that ends after interim heads alone is a failure, even when a 199 head carries
// Content-Length: 0 and Connection: close.
TEST(HttpHop, InterimAnswersWithoutAFinalOneFail) {
  // Only interim answers, then the connection ends.
  for (const std::string answer :
       {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n",
        "HTTP/1.1 199 Unknown\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}) {
    local_http_server server(reply(answer));
    EXPECT_FALSE(http_get_hop(parsed(server.origin() + "/"), probe_timeouts)) << answer;
  }
  // An interim answer, then silence: the read time-out still ends the hop.
  local_http_server silent([](server_connection& c) {
    c.read_head();
    c.send("HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n");
    c.stay_silent(10s);
  });
  const auto start = clock_type::now();
  result<http_response_head> head = http_get_hop(parsed(silent.origin() + "/"), probe_timeouts);
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(head);
  EXPECT_NE(head.error().message.find("read timed out"), std::string::npos) << head.error().message;
  // 1.15 s leaves slack below the 1.2 s read time-out.
  EXPECT_GE(elapsed, 1.15);
  EXPECT_LT(elapsed, 3.0);
}

// The hop returns at the blank line ending the head, even though Content-Length promises 100000000
// bytes.
TEST(HttpHop, NeverWaitsForTheBody) {
  // The head promises a body that never comes; the hop must not wait for it.
  local_http_server server([](server_connection& c) {
    c.read_head();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\npartial");
    c.stay_silent(5s);
  });
  const auto start = clock_type::now();
  result<http_response_head> head = http_get_hop(parsed(server.origin() + "/"), probe_timeouts);
  ASSERT_TRUE(head) << head.error().message;
  EXPECT_EQ(head->status, 200);
  EXPECT_LT(seconds_since(start), 4.0);  // the server holds the body back for 5 s
}

TEST(HttpHop, MalformedAnswerFails) {
  local_http_server server(reply("SMTP ready\r\n\r\n"));
  EXPECT_FALSE(http_get_hop(parsed(server.origin() + "/"), probe_timeouts));
}

TEST(HttpHop, SilentServerFailsAfterTheReadTimeout) {
  local_http_server server([](server_connection& c) {
    c.read_head();
    c.stay_silent(10s);
  });
  const auto start = clock_type::now();
  result<http_response_head> head = http_get_hop(parsed(server.origin() + "/"), probe_timeouts);
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(head);
  EXPECT_NE(head.error().message.find("read timed out"), std::string::npos) << head.error().message;
  EXPECT_GE(elapsed, 1.15);
  EXPECT_LT(elapsed, 8.0);  // the server stays silent for 10 s
}

// Parts come 700 ms apart, each within the 1.2 s read time-out but about 2.8 s in all. This shows
// the time-out is per read, not for the whole head, and the status code may be split across reads
// ("2" then "04").
TEST(HttpHop, SlowAnswerSucceedsWhileEachPartComesWithinTheReadTimeout) {
  local_http_server server([](server_connection& c) {
    c.read_head();
    for (const char* part : {"HTTP/1.1 2", "04 No Content\r\n", "Content-Length: 0\r\n", "\r\n"}) {
      c.pause(700ms);
      c.send(part);
    }
  });
  const auto start = clock_type::now();
  result<http_response_head> head = http_get_hop(parsed(server.origin() + "/"), probe_timeouts);
  ASSERT_TRUE(head) << head.error().message;
  EXPECT_EQ(head->status, 204);
  EXPECT_GE(seconds_since(start), 2.5);  // well past one read time-out in all
}

// A refusal must fail at once with an error that is not a time-out; the 0.7 s bound is below the
// 800 ms connect deadline.
TEST(HttpHop, RefusedConnectionFails) {
  const int port = test_support::refused_port();
  const auto start = clock_type::now();
  result<http_response_head> head =
      http_get_hop(parsed("http://127.0.0.1:" + std::to_string(port) + "/"), probe_timeouts);
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().message.find("timed out"), std::string::npos) << head.error().message;
  EXPECT_LT(seconds_since(start), 0.7);
}

// black_hole gives a port whose connect is never answered, so only the hop's own deadline can end
// the wait.
TEST(HttpHop, UnansweredConnectFailsAtTheConnectDeadline) {
  const test_support::black_hole hole;
  const auto start = clock_type::now();
  result<http_response_head> head =
      http_get_hop(parsed("http://127.0.0.1:" + std::to_string(hole.port()) + "/"), probe_timeouts);
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(head);
  // The connect deadline, not the read time-out.
  EXPECT_NE(head.error().message.find("connection to 127.0.0.1:" + std::to_string(hole.port()) +
                                      " timed out"),
            std::string::npos)
      << head.error().message;
  // 0.75 s is just below the 800 ms connect deadline.
  EXPECT_GE(elapsed, 0.75);
  EXPECT_LT(elapsed, 8.0);  // the kernel alone would retry for minutes
}

// Other schemes must fail before any connection is made; the 50 ms pause gives a stray connect
// time to be counted.
TEST(HttpHop, OnlyHttpAndHttpsAreServedAndNothingElseConnects) {
  local_http_server server(reply(answer_head(200)));
  for (const std::string scheme : {"ftp", "ws", "vandrel", "gopher"}) {
    result<http_response_head> head =
        http_get_hop(parsed(scheme + "://" + server.authority() + "/"), probe_timeouts);
    EXPECT_FALSE(head) << scheme;
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.connections(), 0);
}

// Names under .invalid never resolve, so the lookup itself fails.
TEST(HttpHop, FailedNameLookupFails) {
  EXPECT_FALSE(http_get_hop(parsed("http://no-such-host.invalid/"), probe_timeouts));
}

// openssl s_server with a fresh self-signed certificate for localhost.
class self_signed_tls_server {
 public:
  // Makes a key and a certificate in a fresh temporary folder, starts s_server on a port from
  // refused_port(), and polls until a connect succeeds. Any failed step returns early with ready_
  // still false, and the test asserts on ready().
  self_signed_tls_server() {
    char pattern[] = "/tmp/vandrel-tls-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    const std::string key = (folder_ / "key.pem").string();
    const std::string cert = (folder_ / "cert.pem").string();
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
        " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    port_ = test_support::refused_port();
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    const char* argv[] = {"openssl", "s_server",   "-quiet", "-www",      "-accept", accept.c_str(),
                          "-cert",   cert.c_str(), "-key",   key.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout and stderr go to /dev/null so the server's output stays out of the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawnp(&pid_, "openssl", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return;
    }
    // Ready once it accepts.
    for (int i = 0; i < 100 && !ready_; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in where{};
      where.sin_family = AF_INET;
      where.sin_port = htons(static_cast<std::uint16_t>(port_));
      ::inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
      ready_ = ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
      ::close(fd);
      if (!ready_) std::this_thread::sleep_for(50ms);
    }
  }
  // SIGTERM, then waitpid to reap the child; the folder is removed even if the server never
  // started.
  ~self_signed_tls_server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
};

TEST(HttpHop, SelfSignedCertificateFailsVerification) {
  const self_signed_tls_server server;
  ASSERT_TRUE(server.ready());
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    result<http_response_head> head = http_get_hop(
        parsed("https://" + host + ":" + std::to_string(server.port()) + "/"), probe_timeouts);
    ASSERT_FALSE(head) << host;
    EXPECT_NE(head.error().message.find("certificate"), std::string::npos) << head.error().message;
  }
}

// The server accepts the TCP connection but never replies. The connect succeeds well within 800
// ms, and the stalled TLS handshake must be ended by the read time-out instead.
TEST(HttpHop, TlsHandshakeIsBoundByTheReadTimeoutNotTheConnectDeadline) {
  local_http_server server([](server_connection& c) { c.stay_silent(10s); });
  const auto start = clock_type::now();
  result<http_response_head> head = http_get_hop(
      parsed("https://127.0.0.1:" + std::to_string(server.port()) + "/"), probe_timeouts);
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(head);
  EXPECT_NE(head.error().message.find("read timed out"), std::string::npos) << head.error().message;
  EXPECT_GE(elapsed, 1.15);
  EXPECT_LT(elapsed, 8.0);  // the server stays silent for 10 s
}

// Relative references keep the base's user, host and port. A scheme-relative one takes only the
// base's scheme, losing user and port and lower-casing the host. An explicit :443 on https is kept
// and the space is encoded.
TEST(ResolveLocation, ResolvesAgainstTheAnsweringAddress) {
  const url base = parsed("http://u:p@host.example:8080/dir/page?q=1");
  const struct {
    std::string location;
    std::string expected;
  } cases[] = {
      {"next", "http://u:p@host.example:8080/dir/next"},
      {"/top?x=2", "http://u:p@host.example:8080/top?x=2"},
      {"../up", "http://u:p@host.example:8080/up"},
      {"?only=query", "http://u:p@host.example:8080/dir/page?only=query"},
      {"//Other.Example/x", "http://other.example/x"},
      {"HTTPS://Elsewhere.Example:443/a b", "https://elsewhere.example:443/a%20b"},
      {"http://v@third.example/", "http://v@third.example/"},
  };
  for (const auto& c : cases) {
    result<url> resolved = resolve_location(base, c.location);
    ASSERT_TRUE(resolved) << c.location << ": " << resolved.error().message;
    EXPECT_EQ(resolved->href, c.expected) << c.location;
  }
}

TEST(ResolveLocation, UnresolvableLocationFails) {
  const url base = parsed("http://host.example/dir/");
  for (const std::string& location :
       {std::string("http://"), std::string("https://[::1/"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(resolve_location(base, location)) << location;
  }
}

}  // namespace
}  // namespace vandrel::platform
