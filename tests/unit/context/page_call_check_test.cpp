/*
 * Tests the page-call check, which decides whether a command invoked from a page may run given the
 * page's origin: local or remote, its URL, and its window and webview labels. The built permission
 * table is tested through make_page_call_check. A fixture with hand-made resolved_grants and its
 * own mutex covers denials, remote grants, webview-only patterns and the checking of application
 * commands, through page_call_passes and grants_for_call. A final test calls one shared check from
 * four threads.
 */
#include "context/page_call_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "context/permission_table.h"

namespace vandrel::context {
namespace {

constexpr const char* LOADING = "vandrel://localhost/loading.html";
constexpr const char* WORKSPACE = "https://workspace.example/vandrel/";

// The origin fields in order are the local flag, the page URL, the window label and the webview
// label; both labels get the same text here.
platform::page_call_origin local_in(const char* window) { return {true, LOADING, window, window}; }
platform::page_call_origin remote_in(const char* window) {
  return {false, WORKSPACE, window, window};
}

TEST(PageCallCheck, TheBuiltTable) {
  const auto check =
      make_page_call_check(std::make_shared<const permission_table>(build_permission_table()));
  struct row {
    const char* command;
    platform::page_call_origin origin;
    bool passes;
  };
  const row rows[] = {
      {"plugin:window|show", local_in("main"), true},
      {"plugin:window|show", {true, "vandrel://localhost/error.html?url=x", "main", "main"}, true},
      {"plugin:window|show", remote_in("main"), false},
      {"plugin:window|show", local_in("Main"), false},
      {"plugin:window|show", local_in("main1"), false},
      {"plugin:window|show", local_in(""), false},
      {"plugin:window|maximize", local_in("main"), false},
      {"plugin:window-state|save_window_state", local_in("main"), true},
      {"plugin:app|vandrel_version", local_in("main"), true},
      {"plugin:app|exit", local_in("main"), false},
      {"plugin:webview|create_webview_window", local_in("main"), false},
      {"plugin:unknown|show", local_in("main"), false},
      {"plugin:window|", local_in("main"), false},
      {"plugin:window|show|extra", local_in("main"), false},
      // Application commands: only the local page skips the test.
      {"greet", local_in("main"), true},
      {"greet", local_in("other"), true},
      {"greet", remote_in("main"), false},
      {"window|show", remote_in("main"), false},
      // A key with two grants passes and fails where a one-grant key does.
      {"plugin:menu|new", local_in("main"), true},
      {"plugin:menu|new", remote_in("main"), false},
      {"plugin:menu|new", local_in("Main"), false},
      {"plugin:window|is_visible", local_in("main"), true},
      {"plugin:window|is_visible", remote_in("main"), false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.command) + (r.origin.local ? " local in " : " remote in ") +
                 r.origin.window_label);
    EXPECT_EQ(check(r.command, r.origin), r.passes);
  }
}

TEST(PageCallCheck, TwoGrantsAreBothCollected) {
  const auto table = build_permission_table();
  // plugin:menu|new has two grants in the built table, both for window main, so both fit, while
  // plugin:image|new has one. A window label that does not match main gets none.
  EXPECT_EQ(grants_for_call(table.resolved_grants, "plugin:menu|new", local_in("main")).size(), 2u);
  EXPECT_EQ(grants_for_call(table.resolved_grants, "plugin:image|new", local_in("main")).size(),
            1u);
  EXPECT_TRUE(grants_for_call(table.resolved_grants, "plugin:menu|new", local_in("x")).empty());
}

// A hand-made table for the parts the built one leaves empty: denials, remote
// grants, webview patterns and the test of application commands.
class HandMadeGrants : public ::testing::Test {
 protected:
  // The result is dereferenced unchecked, so every text passed here must compile.
  static label_pattern pattern(const char* text) { return *compile_label_pattern(text); }
  // A null label leaves that pattern list empty, which lets the tests build window-only or
  // webview-only grants.
  static command_grant local_grant(const char* window, const char* webview = nullptr) {
    command_grant g;
    g.context = local_context{};
    if (window) g.window_patterns.push_back(pattern(window));
    if (webview) g.webview_patterns.push_back(pattern(webview));
    return g;
  }
  static command_grant remote_grant(const char* url, const char* window) {
    command_grant g;
    // The remote context keeps the URL text and its compiled pattern, and the page URL is matched
    // against that pattern.
    g.context = remote_context{url, pattern(url)};
    g.window_patterns.push_back(pattern(window));
    return g;
  }
  bool passes(const char* command, const platform::page_call_origin& origin) {
    // Hands the fixture's grants and mutex straight to page_call_passes, without going through
    // make_page_call_check.
    return page_call_passes(grants, lock, command, origin);
  }

  resolved_grants grants;
  std::mutex lock;
};

TEST_F(HandMadeGrants, RemoteGrantMatchesItsAddressesOnly) {
  insert_entry(grants.allowed, "plugin:window|show",
               std::vector{remote_grant("https://workspace.example/*", "main")});
  EXPECT_TRUE(passes("plugin:window|show", remote_in("main")));
  // With the same window but a different address, the URL pattern rejects the call. A local page
  // fails because the grant's context is remote.
  EXPECT_FALSE(passes("plugin:window|show", {false, "https://other.example/", "main", "main"}));
  EXPECT_FALSE(passes("plugin:window|show", local_in("main")));
}

TEST_F(HandMadeGrants, WebviewPatternAloneIsEnough) {
  insert_entry(grants.allowed, "plugin:window|show", std::vector{local_grant(nullptr, "view-*")});
  // The grant has no window pattern, but the webview label "view-1" matches view-*, and that alone
  // passes. With the two labels swapped the call fails.
  EXPECT_TRUE(passes("plugin:window|show", {true, LOADING, "other", "view-1"}));
  EXPECT_FALSE(passes("plugin:window|show", {true, LOADING, "view-1", "main"}));
}

TEST_F(HandMadeGrants, DenialWinsByContextAloneWhateverTheLabels) {
  insert_entry(grants.allowed, "plugin:window|show", std::vector{local_grant("main")});
  // The denial's window pattern never matches, yet it still blocks because its context matches.
  // grants_for_call then returns nothing.
  insert_entry(grants.denied, "plugin:window|show", std::vector{local_grant("nowhere")});
  EXPECT_FALSE(passes("plugin:window|show", local_in("main")));
  EXPECT_TRUE(grants_for_call(grants, "plugin:window|show", local_in("main")).empty());

  // A denial for remote pages leaves local ones their grant.
  insert_entry(grants.denied, "plugin:window|show", std::vector{remote_grant("https://*", "main")});
  EXPECT_TRUE(passes("plugin:window|show", local_in("main")));
}

TEST_F(HandMadeGrants, CollectsOnlyTheFittingGrantsInListOrder) {
  insert_entry(grants.allowed, "plugin:window|show",
               std::vector{local_grant("other"), local_grant("main"), local_grant("m*")});
  // "other" does not match main, while "main" and "m*" both do, so two grants come back.
  const auto found = grants_for_call(grants, "plugin:window|show", local_in("main"));
  ASSERT_EQ(found.size(), 2u);
  const auto& list = grants.allowed.at("plugin:window|show");
  // The results are pointers into the stored list, in list order; they stay valid only while that
  // list is unchanged.
  EXPECT_EQ(found[0], &list[1]);
  EXPECT_EQ(found[1], &list[2]);
}

TEST_F(HandMadeGrants, ApplicationCommandsAreTestedWhenAskedTo) {
  grants.checks_app_commands = true;
  // With the flag set and no entry for greet, the application command fails.
  EXPECT_FALSE(passes("greet", local_in("main")));
  insert_entry(grants.allowed, "greet", std::vector{local_grant("main")});
  EXPECT_TRUE(passes("greet", local_in("main")));
  EXPECT_FALSE(passes("greet", local_in("other")));
}

TEST(PageCallCheck, CallsFromSeveralThreadsAgree) {
  const auto check =
      make_page_call_check(std::make_shared<const permission_table>(build_permission_table()));
  std::vector<std::thread> threads;
  std::vector<int> passed(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread writes only its own slot of passed, so the counters need no lock. t is captured
    // by value because the loop changes it.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        passed[t] += check("plugin:window|show", local_in("main"));
        passed[t] += check("plugin:window|show", remote_in("main"));
      }
    });
  }
  for (auto& th : threads) th.join();
  // Per thread, 500 local calls pass and 500 remote calls fail, so each slot holds exactly 500.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(passed[t], 500);
}

}  // namespace
}  // namespace vandrel::context
