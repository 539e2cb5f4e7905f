#include "platform/linux/gui/engine_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/window.h"

namespace vandrel::platform {
namespace {

// What the navigation guard is given: the quit address must be told apart by
// scheme (any case) and host (exact case).
TEST(EngineUrl, SchemeLowerCasedHostKept) {
  struct row {
    const char* address;
    const char* scheme;
    std::optional<std::string> host;
  };
  const row rows[] = {
      {"vandrel://quit", "vandrel", "quit"},
      {"VANDREL://quit", "vandrel", "quit"},
      {"Vandrel://quit/?x#y", "vandrel", "quit"},
      {"vandrel://QUIT", "vandrel", "QUIT"},
      {"vandrel:quit", "vandrel", std::nullopt},
      {"https://work.example:8443/vandrel/", "https", "work.example"},
      {"vandrel-app://localhost/error.html?url=http%3A%2F%2Fx", "vandrel-app", "localhost"},
  };
  for (const row& r : rows) {
    const url parsed = url_from_engine(r.address);
    EXPECT_EQ(parsed.href, r.address);
    EXPECT_EQ(parsed.scheme, r.scheme) << r.address;
    EXPECT_EQ(parsed.host, r.host) << r.address;
  }
}

// Addresses the engine cannot show are judged only when the main frame fails
// to show them, which keeps frames away from the quit address.
TEST(EngineUrl, WhatTheEngineCanShow) {
  const std::string origin(local_origin());
  for (const std::string& address :
       {std::string("https://work.example/vandrel/"), std::string("HTTP://work.example/"),
        origin + "/error.html?url=x", std::string("about:blank"), std::string("data:text/html,x"),
        std::string("blob:https://work.example/1"), std::string("file:///tmp/x")})
    EXPECT_TRUE(engine_can_show(url_from_engine(address))) << address;
  for (const std::string address :
       {"vandrel://quit", "VANDREL://quit", "vandrel:quit", "vandrel://QUIT", "mailto:a@b.example",
        "ws://work.example/", "", "no scheme"})
    EXPECT_FALSE(engine_can_show(url_from_engine(address))) << address;
}

TEST(EngineUrl, LocalPagesHaveTheOriginsSchemeAndHost) {
  const std::string origin(local_origin());
  EXPECT_TRUE(is_local_page(origin + "/loading.html"));
  EXPECT_TRUE(is_local_page(origin + "/error.html?url=https%3A%2F%2Fx#f"));
  EXPECT_TRUE(is_local_page(origin + ":8080/anything"));
  EXPECT_FALSE(is_local_page("http://localhost/loading.html"));
  EXPECT_FALSE(is_local_page("https://work.example/vandrel/"));
  EXPECT_FALSE(is_local_page(origin.substr(0, origin.find(':')) + "://LOCALHOST/loading.html"));
  EXPECT_FALSE(is_local_page(origin.substr(0, origin.find(':')) + "://localhost.evil/x"));
  EXPECT_FALSE(is_local_page(""));
  EXPECT_FALSE(is_local_page("about:blank"));
}

}  // namespace
}  // namespace vandrel::platform
