/*
 * Checks the workspace probe and its texts: the loading-status script, percent encoding,
 * JavaScript string literals and the error page address. It also checks decide_hand_over, which
 * requests the workspace address and either navigates there or replaces the page with the error
 * page. Most tests run a local_http_server that answers each connection in turn and inspect the
 * request heads it recorded. The last test gives request_workspace its own http_hop to count
 * redirects without sockets.
 */
#include "shell/probe.h"

#include <chrono>
#include <variant>

#include <gtest/gtest.h>

#include "unit/local_http_server.h"

namespace vandrel::shell {
namespace {

using namespace std::chrono_literals;
using test_support::answer_head;
using test_support::has_header;
using test_support::local_http_server;
using test_support::request_target;
using test_support::server_connection;

// Builds the expected script by hand from an already-encoded address, so the encoding is checked
// apart from error_page_script.
std::string error_page_for(std::string_view encoded) {
  return "window.location.replace(\"" + std::string(platform::local_origin()) +
         "/error.html?url=" + std::string(encoded) + "\");";
}

// The href the probe navigates to, or "error:" and the script.
std::string hand_over(std::string_view workspace_url) {
  // Uses the real hop from probe_http_hop, so each call makes actual requests to the local
  // servers.
  const probe_outcome outcome = decide_hand_over(workspace_url, probe_http_hop());
  if (const auto* workspace = std::get_if<navigate_to_workspace>(&outcome)) {
    return workspace->target.href;
  }
  return "error:" + std::get<replace_with_error_page>(outcome).script;
}

// Takes the script from error_page_script itself; this checks which outcome was chosen, not the
// script's text.
std::string error_of(std::string_view workspace_url) {
  return "error:" + error_page_script(workspace_url);
}

TEST(ProbeTexts, StatusScriptIsTheFixedText) {
  EXPECT_EQ(LOADING_STATUS_SCRIPT, "window.__vandrelSetStatus && window.__vandrelSetStatus('" +
                                       std::string(PROBE_STATUS_TEXT) + "','" +
                                       std::string(PROBE_HINT_TEXT) + "');");
  // Pins the byte length of the whole script, so any change to either text shows here.
  EXPECT_EQ(LOADING_STATUS_SCRIPT.size(), 104u);
  EXPECT_EQ(PROBE_STATUS_TEXT, "\u6b63\u5728\u8fde\u63a5\u5de5\u4f5c\u533a\u2026");
  EXPECT_EQ(PROBE_HINT_TEXT, "\u901a\u5e38\u53ea\u9700\u4e00\u77ac");
}

TEST(PercentEncodeUrl, KeepsUnreservedAsciiAndEncodesEveryOtherByte) {
  EXPECT_EQ(percent_encode_url("a b/ü"), "a%20b%2F%C3%BC");
  EXPECT_EQ(percent_encode_url("https://h:8/p?q=a+b&c#d"),
            "https%3A%2F%2Fh%3A8%2Fp%3Fq%3Da%2Bb%26c%23d");
  // Every byte value is checked. Only ASCII letters, digits and - . _ ~ stay, and all others
  // become % plus two upper-case hex digits, so 0xFC gives "%FC". The value < 0x80 test keeps high
  // bytes out even if isalnum accepts them.
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const bool unreserved = std::isalnum(value) != 0 && value < 0x80;
    const bool kept = unreserved || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    // Four bytes hold "%XX" and its terminating NUL.
    char expected[4];
    std::snprintf(expected, sizeof expected, "%%%02X", value);
    EXPECT_EQ(percent_encode_url(std::string(1, byte)), kept ? std::string(1, byte) : expected)
        << value;
  }
}

TEST(JsStringLiteral, EscapesTheLineBreaksQuotesAndBackslash) {
  // Only newline, carriage return, double quote, backslash and U+2028/U+2029, which JavaScript
  // treats as line terminators, are escaped.
  const struct {
    std::string text;
    std::string literal;
  } cases[] = {
      {"", "\"\""},
      {"error.html?url=a%20b%2F%C3%BC", "\"error.html?url=a%20b%2F%C3%BC\""},
      {"a\nb\rc\"d\\e", "\"a\\nb\\rc\\\"d\\\\e\""},
      {"x\u2028y\u2029z", "\"x\\u2028y\\u2029z\""},
      {"'\t\u00fc\u2027", "\"'\t\u00fc\u2027\""},  // everything else as it is
  };
  for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

TEST(ErrorPage, IsAnAbsoluteAddressOnTheLocalOrigin) {
  EXPECT_EQ(error_page_address("a b/ü"),
            std::string(platform::local_origin()) + "/error.html?url=a%20b%2F%C3%BC");
  EXPECT_EQ(error_page_script("a b/ü"), error_page_for("a%20b%2F%C3%BC"));
  const result<platform::url> parsed = platform::parse_url(error_page_address("x"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->href.find(platform::local_origin()), 0u);
}

// Only 2xx answers hand over to the workspace. 199, every 3xx status here (which are not followed
// even with a Location), 4xx and 5xx give the error page, after exactly one request.
TEST(ProbeHandOver, FinalStatusDecides) {
  const struct {
    int status;
    bool workspace;
  } cases[] = {{199, false}, {200, true},  {204, true},  {299, true},  {300, false},
               {304, false}, {399, false}, {400, false}, {404, false}, {500, false}};
  for (const auto& c : cases) {
    // A location beside the 3xx answers that are not followed changes nothing.
    local_http_server server([&c](server_connection& connection) {
      connection.read_head();
      connection.send(answer_head(c.status, "Location: /elsewhere\r\n"));
    });
    const std::string address = server.origin() + "/ws/";
    EXPECT_EQ(hand_over(address), c.workspace ? address : error_of(address)) << c.status;
    EXPECT_EQ(server.requests().size(), 1u) << c.status;
  }
}

// Answers /0, /1, ... with `redirects` redirects to the next path, then 200.
local_http_server::handler redirect_chain(int redirects, int status = 302) {
  // c.index() is the connection's number, so connection n redirects to /n+1 until `redirects` have
  // been sent.
  return [redirects, status](server_connection& c) {
    c.read_head();
    c.send(c.index() < redirects
               ? answer_head(status, "Location: /" + std::to_string(c.index() + 1) + "\r\n")
               : answer_head(200));
  };
}

TEST(ProbeHandOver, FollowsFourRedirectsButNotFive) {
  local_http_server four(redirect_chain(4));
  const std::string address = four.origin() + "/0";
  EXPECT_EQ(hand_over(address), address);
  // Four redirects mean five requests, /0 to /4, and navigation still goes to the starting
  // address. With five, the fifth answer is another redirect that is not followed, so the error
  // page comes after five requests too.
  std::vector<std::string> targets;
  for (const std::string& head : four.requests()) targets.push_back(request_target(head));
  EXPECT_EQ(targets, (std::vector<std::string>{"/0", "/1", "/2", "/3", "/4"}));

  local_http_server five(redirect_chain(5));
  EXPECT_EQ(hand_over(five.origin() + "/0"), error_of(five.origin() + "/0"));
  EXPECT_EQ(five.requests().size(), 5u);  // the fifth redirect answer is not followed
}

TEST(ProbeHandOver, FollowsEveryRedirectStatusAsGet) {
  for (const int status : {301, 302, 303, 307, 308}) {
    local_http_server server(redirect_chain(1, status));
    EXPECT_EQ(hand_over(server.origin() + "/0"), server.origin() + "/0") << status;
    ASSERT_EQ(server.requests().size(), 2u) << status;
    // The followed request is a GET whatever the redirect status, including 307 and 308.
    EXPECT_TRUE(server.requests()[1].starts_with("GET /1 HTTP/1.1\r\n")) << status;
  }
}

TEST(ProbeHandOver, RedirectWithoutLocationIsTheFinalAnswer) {
  local_http_server server([](server_connection& c) {
    c.read_head();
    c.send(answer_head(302));
  });
  EXPECT_EQ(hand_over(server.origin() + "/"), error_of(server.origin() + "/"));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ProbeHandOver, ResolvesARelativeLocationAgainstTheCurrentAddress) {
  local_http_server server([](server_connection& c) {
    c.read_head();
    c.send(c.index() == 0 ? answer_head(302, "Location: next?x=1\r\n") : answer_head(200));
  });
  EXPECT_EQ(hand_over(server.origin() + "/dir/start"), server.origin() + "/dir/start");
  ASSERT_EQ(server.requests().size(), 2u);
  // "next?x=1" replaces the last segment of /dir/start.
  EXPECT_EQ(request_target(server.requests()[1]), "/dir/next?x=1");
}

TEST(ProbeHandOver, RedirectToAnotherSchemeFails) {
  local_http_server server([](server_connection& c) {
    c.read_head();
    c.send(answer_head(301, "Location: ftp://127.0.0.1/file\r\n"));
  });
  EXPECT_EQ(hand_over(server.origin() + "/"), error_of(server.origin() + "/"));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ProbeHandOver, CredentialsComeOnlyFromEachAddressItself) {
  local_http_server target([](server_connection& c) {
    c.read_head();
    c.send(answer_head(200));
  });
  // An absolute location without user information: no credentials there.
  local_http_server absolute([&target](server_connection& c) {
    c.read_head();
    c.send(answer_head(307, "Location: " + target.origin() + "/landing\r\n"));
  });
  // User information in the address is sent as Basic authorization to that server but not carried
  // to an absolute Location that has none.
  const std::string address = "http://user:secret@" + absolute.authority() + "/";
  EXPECT_EQ(hand_over(address), address);
  ASSERT_EQ(absolute.requests().size(), 1u);
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_TRUE(has_header(absolute.requests()[0], "Authorization"));
  EXPECT_NE(absolute.requests()[0].find("Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"),
            std::string::npos);
  EXPECT_FALSE(has_header(target.requests()[0], "Authorization"));

  // A relative location keeps the user information of the address it came from.
  local_http_server relative([](server_connection& c) {
    c.read_head();
    c.send(c.index() == 0 ? answer_head(302, "Location: /again\r\n") : answer_head(200));
  });
  const std::string with_user = "http://user:secret@" + relative.authority() + "/";
  EXPECT_EQ(hand_over(with_user), with_user);
  ASSERT_EQ(relative.requests().size(), 2u);
  EXPECT_TRUE(has_header(relative.requests()[1], "Authorization"));
}

// The request line carries the normalised path and the Host header the lower-cased host. The
// failing case below encodes the raw text, upper case and space included.
TEST(ProbeHandOver, NavigatesToTheNormalisedFormButReportsTheTextAsGiven) {
  local_http_server ok([](server_connection& c) {
    c.read_head();
    c.send(answer_head(200));
  });
  const std::string port = std::to_string(ok.port());
  EXPECT_EQ(hand_over("HTTP://LOCALHOST:" + port + "/Work Space/"),
            "http://localhost:" + port + "/Work%20Space/");
  ASSERT_EQ(ok.requests().size(), 1u);
  EXPECT_TRUE(ok.requests()[0].starts_with(
      "GET /Work%20Space/ HTTP/1.1\r\nHost: localhost:" + port + "\r\n"));

  local_http_server failing([](server_connection& c) {
    c.read_head();
    c.send(answer_head(503));
  });
  const std::string raw = "HTTP://LOCALHOST:" + std::to_string(failing.port()) + "/Work Space/";
  EXPECT_EQ(hand_over(raw),
            "error:" + error_page_for("HTTP%3A%2F%2FLOCALHOST%3A" + std::to_string(failing.port()) +
                                      "%2FWork%20Space%2F"));
}

TEST(ProbeHandOver, AddressesThatCannotBeRequestedShowTheErrorPage) {
  local_http_server server([](server_connection& c) {
    c.read_head();
    c.send(answer_head(200));
  });
  // Unparsable text, a non-http scheme and an address with no host all give the error page without
  // any connection.
  for (const std::string& address :
       {std::string("a b/ü"), std::string("ftp://") + server.authority() + "/",
        std::string("vandrel://quit"), std::string("http://"), std::string("workspace")}) {
    EXPECT_EQ(hand_over(address), error_of(address)) << address;
  }
  EXPECT_EQ(hand_over("a b/ü"), "error:" + error_page_for("a%20b%2F%C3%BC"));
  // Gives any connection the probe might have opened time to reach the server before the count is
  // read.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.connections(), 0);
}

TEST(ProbeHandOver, UnreachableWorkspacesShowTheErrorPage) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(test_support::refused_port());
  EXPECT_EQ(hand_over(refused), error_of(refused));

  local_http_server silent([](server_connection& c) {
    c.read_head();
    c.stay_silent(10s);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(hand_over(silent.origin() + "/"), error_of(silent.origin() + "/"));
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The silent server would wait 10 s; these bounds show that the probe waits at least 1.15 s and
  // gives up in under 3 s.
  EXPECT_GE(elapsed, 1.15);
  EXPECT_LT(elapsed, 3.0);
}

TEST(ProbeHandOver, RedirectsCountAgainstTheInjectedHop) {
  // The loop itself, without sockets: every hop gets fresh settings and the
  // redirect count stops at the fifth redirect answer.
  std::vector<std::string> asked;
  const http_hop endless =
      [&asked](const platform::url& address) -> result<platform::http_response_head> {
    asked.push_back(address.href);
    return platform::http_response_head{308, "/n" + std::to_string(asked.size())};
  };
  // Each hop returns 308 to a new relative path. Five hops are made, the first plus four followed
  // redirects, and the fifth redirect answer fails the request.
  EXPECT_FALSE(request_workspace("http://h.example/", endless));
  EXPECT_EQ(asked, (std::vector<std::string>{"http://h.example/", "http://h.example/n1",
                                             "http://h.example/n2", "http://h.example/n3",
                                             "http://h.example/n4"}));
}

}  // namespace
}  // namespace vandrel::shell
