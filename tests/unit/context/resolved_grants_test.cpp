/*
 * Checks the resolved_grants stored in the built permission table. It covers entry and grant
 * counts, that every grant is local to window main with a pattern object of its own, and the
 * stored key order. It also checks that the set of keys equals what the manifests' permissions
 * allow. The table is built once in a function-local static and shared by all the tests.
 */
#include "context/resolved_grants.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "context/permission_table.h"

namespace vandrel::context {
namespace {

const permission_table& table() {
  static const auto built = build_permission_table();
  return built;
}

const resolved_grants& grants() { return table().resolved_grants; }

TEST(ResolvedGrants, CountsAndEmptyParts) {
  const auto& allowed = grants().allowed;
  // 105 keys hold 145 grants: 65 keys with one grant and 40 with two. Of the 40, 22 are menu, 16
  // are tray, and the last two are window is_minimized and is_visible.
  EXPECT_EQ(allowed.size(), 105u);
  std::size_t total = 0;
  std::vector<std::string> doubled;
  for (const auto& [key, list] : allowed) {
    total += list.size();
    EXPECT_GE(list.size(), 1u) << key;
    EXPECT_LE(list.size(), 2u) << key;
    if (list.size() == 2) doubled.push_back(key);
  }
  EXPECT_EQ(total, 145u);
  EXPECT_EQ(doubled.size(), 40u);
  std::size_t menu = 0, tray = 0;
  for (const auto& key : doubled) {
    if (key.starts_with("plugin:menu|")) ++menu;
    if (key.starts_with("plugin:tray|")) ++tray;
  }
  EXPECT_EQ(menu, 22u);
  EXPECT_EQ(tray, 16u);
  EXPECT_EQ(allowed.at("plugin:window|is_minimized").size(), 2u);
  EXPECT_EQ(allowed.at("plugin:window|is_visible").size(), 2u);
  EXPECT_EQ(allowed.at("plugin:window|is_maximized").size(), 1u);

  // The built table fills only allowed; denials, scopes and the checking of application commands
  // are left empty or off.
  EXPECT_TRUE(grants().denied.empty());
  EXPECT_TRUE(grants().command_scopes.empty());
  EXPECT_TRUE(grants().global_scopes.empty());
  EXPECT_FALSE(grants().checks_app_commands);
}

TEST(ResolvedGrants, EveryGrantIsLocalInWindowMainWithItsOwnPattern) {
  // Pattern addresses prove that no two grants share a pattern object: 145 grants give 145
  // distinct addresses.
  std::set<const label_pattern*> patterns;
  for (const auto& [key, list] : grants().allowed) {
    SCOPED_TRACE(key);
    for (const auto& grant : list) {
      EXPECT_TRUE(std::holds_alternative<local_context>(grant.context));
      ASSERT_EQ(grant.window_patterns.size(), 1u);
      EXPECT_EQ(grant.window_patterns[0].text, "main");
      EXPECT_TRUE(grant.webview_patterns.empty());
      EXPECT_FALSE(grant.scope_ref);
      patterns.insert(&grant.window_patterns[0]);
    }
  }
  EXPECT_EQ(patterns.size(), 145u);
}

TEST(ResolvedGrants, StoredOrder) {
  const auto& allowed = grants().allowed;
  EXPECT_EQ(allowed.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(allowed.rbegin()->first, "plugin:window|unminimize");
  // '-' sorts before '|', so the window-state key sits right before the first plugin:window| key.
  EXPECT_LT(allowed.find("plugin:window-state|save_window_state")->first,
            allowed.find("plugin:window|activity_name")->first);
  EXPECT_EQ(std::next(allowed.find("plugin:window-state|save_window_state"))->first,
            "plugin:window|activity_name");
  EXPECT_EQ(std::next(allowed.find("plugin:app|supports_multiple_windows"))->first,
            "plugin:app|vandrel_version");
  EXPECT_EQ(std::next(allowed.find("plugin:app|vandrel_version"))->first, "plugin:app|version");
  // These commands have permissions, but none of those permissions is granted, so they have no
  // key.
  EXPECT_FALSE(allowed.contains("plugin:window|maximize"));
  EXPECT_FALSE(allowed.contains("plugin:webview|create_webview_window"));
}

// The grants are the commands that these permissions allow: the nine default
// sets named by "core", the "window-state" default set and five more of
// "core:window". Computing them here keeps the stored keys and the manifests
// from drifting apart.
TEST(ResolvedGrants, KeysFollowFromTheManifests) {
  const auto& manifests = table().manifests;
  std::set<std::string> derived;
  const auto add = [&](const std::string& manifest_key, const std::string& permission_id) {
    const auto& p = manifests.at(manifest_key).permissions.at(permission_id);
    EXPECT_TRUE(p.deny_commands.empty()) << permission_id;
    for (const auto& command : p.allow_commands) {
      // Keys take the form plugin:<plugin name>|<command>, so core:window with allow-show gives
      // plugin:window|show.
      derived.insert("plugin:" + std::string(plugin_name_of(manifest_key)) + "|" + command);
    }
  };
  const auto add_set = [&](const std::string& manifest_key, const std::string& set_id) {
    const auto& m = manifests.at(manifest_key);
    ASSERT_EQ(set_id, DEFAULT_SET);
    for (const auto& member : m.default_set->members) add(manifest_key, member);
  };
  // Each core member, such as core:window:default, splits at its last colon into a manifest key
  // and a set id.
  for (const auto& reference : manifests.at("core").default_set->members) {
    const auto colon = reference.rfind(':');
    add_set(reference.substr(0, colon), reference.substr(colon + 1));
  }
  // The nine group default sets yield 97 distinct keys. The three window-state commands and the
  // five window commands bring the total to 105.
  EXPECT_EQ(derived.size(), 97u);
  add_set("window-state", "default");
  for (const char* id :
       {"allow-close", "allow-hide", "allow-set-focus", "allow-show", "allow-unminimize"}) {
    add("core:window", id);
  }

  std::set<std::string> stored;
  for (const auto& [key, list] : grants().allowed) stored.insert(key);
  // Equal sets mean that every stored key follows from a permission and that no derived key is
  // missing.
  EXPECT_EQ(derived, stored);
}

}  // namespace
}  // namespace vandrel::context
