/*
 * Checks the manifests returned by build_manifests: their keys and order, and the command and
 * default-set counts of each group. It also checks how permission identifiers follow from command
 * names, the byte order of stored identifiers, the order kept inside default sets, and which
 * commands stay outside them. One build is cached in a function-local static and shared by the
 * tests, and a second build must compare equal to it. The last test checks command_groups_of on
 * the permission table against the same counts.
 */
#include "context/manifests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "context/permission_table.h"

namespace vandrel::context {
namespace {

// Built on first use and then reused by every test in this file. TwoBuildsAreEqual checks that a
// fresh build gives the same result.
const sorted_map<permission_manifest>& manifests() {
  static const auto built = build_manifests();
  return built;
}

// Identifiers come out in the map's iteration order, which is the sorted_map key order.
std::vector<std::string> permission_ids(const permission_manifest& m) {
  std::vector<std::string> ids;
  for (const auto& [id, p] : m.permissions) ids.push_back(id);
  return ids;
}

// Commands in stored order: those of the "allow-" half.
std::vector<std::string> commands_of(const permission_manifest& m) {
  std::vector<std::string> commands;
  for (const auto& [id, p] : m.permissions) {
    // Each allow- permission names one command in allow_commands, so at(0) takes it; at throws if
    // the list is empty. Deny- entries are skipped, so each command is counted once.
    if (id.starts_with(ALLOW_PREFIX)) commands.push_back(p.allow_commands.at(0));
  }
  return commands;
}

TEST(Manifests, ElevenKeysInOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, m] : manifests()) keys.push_back(key);
  // The keys come out in byte order: "core" precedes "core:app" as its prefix, and "window-state"
  // sorts after every "core..." key.
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                            "core:menu", "core:path", "core:resources", "core:tray",
                                            "core:webview", "core:window", "window-state"}));
}

TEST(Manifests, CommandAndDefaultSetCounts) {
  struct row {
    const char* key;
    std::size_t commands;
    std::size_t default_members;
  };
  // For core:window, 79 commands give 158 permissions, and 28 of its allow- entries form the
  // default set. core has no commands of its own; its 9 default members refer to the group sets.
  const row rows[] = {{"core", 0, 9},           {"core:app", 18, 8},   {"core:event", 4, 4},
                      {"core:image", 5, 5},     {"core:menu", 22, 22}, {"core:path", 9, 9},
                      {"core:resources", 1, 1}, {"core:tray", 16, 16}, {"core:webview", 18, 4},
                      {"core:window", 79, 28},  {"window-state", 3, 3}};
  std::size_t commands = 0, permissions = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key);
    const auto& m = manifests().at(r.key);
    EXPECT_EQ(commands_of(m).size(), r.commands);
    // Each command has one allow- and one deny- permission, hence twice the command count.
    EXPECT_EQ(m.permissions.size(), 2 * r.commands);
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->members.size(), r.default_members);
    commands += commands_of(m).size();
    permissions += m.permissions.size();
  }
  // The column sums: 0+18+4+5+22+9+1+16+18+79+3 = 175 commands, and twice that, 350 permissions.
  EXPECT_EQ(commands, 175u);
  EXPECT_EQ(permissions, 350u);
}

// Every group manifest is its command list and default set, by the naming
// rules, with nothing else filled in.
TEST(Manifests, EveryGroupManifestFollowsTheNamingRules) {
  for (const auto& [key, m] : manifests()) {
    // core holds only references to other sets, so the naming rules are not applied to it.
    if (key == CORE_MANIFEST) continue;
    SCOPED_TRACE(key);
    const auto commands = commands_of(m);
    ASSERT_EQ(m.permissions.size(), 2 * commands.size());
    // One iterator walks the stored permissions across both passes. The stored order must
    // therefore be every allow- entry in command order, then every deny- entry in the same order.
    auto it = m.permissions.begin();
    for (const auto& prefix : {ALLOW_PREFIX, DENY_PREFIX}) {
      for (const auto& command : commands) {
        SCOPED_TRACE(command);
        // Command names carry no hyphen, since identifiers are formed by turning underscores into
        // hyphens (set_focus gives allow-set-focus).
        EXPECT_EQ(command.find('-'), std::string::npos);
        const auto& [id, p] = *it++;
        const auto expected =
            (prefix == ALLOW_PREFIX ? allow_permission(command) : deny_permission(command));
        EXPECT_EQ(id, expected.identifier);
        EXPECT_EQ(p, expected);  // the optional fields absent included
      }
    }
    // commands_of reads allow- entries in map order, so this also checks that map order and sorted
    // command order agree.
    EXPECT_TRUE(std::ranges::is_sorted(commands));
    EXPECT_TRUE(m.named_sets.empty());
    EXPECT_FALSE(m.scope_schema);
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
  }
}

TEST(Manifests, CoreGathersTheNineGroupDefaultSets) {
  const auto& core = manifests().at("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.named_sets.empty());
  EXPECT_FALSE(core.scope_schema);
  ASSERT_TRUE(core.default_set);
  EXPECT_EQ(core.default_set->identifier, "default");
  EXPECT_EQ(core.default_set->description, "");
  // The members keep core's own listing order, not sorted order: core:path is first and core:tray
  // last.
  EXPECT_EQ(core.default_set->members,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  for (const auto& member : core.default_set->members) {
    SCOPED_TRACE(member);
    EXPECT_FALSE(core.permissions.contains(member));
    // Splitting at the last colon keeps "core:window" whole, so "core:window:default" gives the
    // key "core:window" and the set "default".
    const auto colon = member.rfind(':');
    EXPECT_EQ(member.substr(colon + 1), "default");
    EXPECT_TRUE(manifests().contains(member.substr(0, colon)));
  }
}

TEST(Manifests, EveryDefaultSetMemberIsAnAllowPermissionOfItsManifest) {
  for (const auto& [key, m] : manifests()) {
    if (key == CORE_MANIFEST) continue;
    SCOPED_TRACE(key);
    for (const auto& member : m.default_set->members) {
      SCOPED_TRACE(member);
      EXPECT_TRUE(m.permissions.contains(member));
      EXPECT_TRUE(member.starts_with(ALLOW_PREFIX));
    }
    // A sorted copy lets adjacent_find spot a repeated member, while the stored order stays as it
    // is.
    auto sorted = m.default_set->members;
    std::ranges::sort(sorted);
    EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end()) << "a member named twice";
  }
}

// The naming, order and hyphen-mapping cases that are easy to get wrong.
TEST(Manifests, NamingEdgeCases) {
  struct row {
    const char* manifest;
    const char* identifier;
    const char* allows;  // "" for none
    const char* denies;
  };
  // The rows cover underscores mapped to hyphens several times over, the same command name in
  // several manifests, and deny- entries that carry their command only in deny_commands.
  const row rows[] = {
      {"core:app", "allow-fetch-data-store-identifiers", "fetch_data_store_identifiers", ""},
      {"core:app", "deny-fetch-data-store-identifiers", "", "fetch_data_store_identifiers"},
      {"core:app", "allow-vandrel-version", "vandrel_version", ""},
      {"core:event", "deny-emit-to", "", "emit_to"},
      {"core:resources", "allow-close", "close", ""},
      {"core:window", "allow-close", "close", ""},
      {"core:image", "allow-new", "new", ""},
      {"core:menu", "allow-new", "new", ""},
      {"core:tray", "allow-new", "new", ""},
      {"core:menu", "allow-set-icon", "set_icon", ""},
      {"core:tray", "allow-set-icon", "set_icon", ""},
      {"core:tray", "allow-set-show-menu-on-right-click", "set_show_menu_on_right_click", ""},
      {"core:menu", "allow-set-as-windows-menu-for-nsapp", "set_as_windows_menu_for_nsapp", ""},
      {"core:window", "allow-set-focus", "set_focus", ""},
      {"core:window", "deny-set-focus", "", "set_focus"},
      {"core:window", "allow-set-visible-on-all-workspaces", "set_visible_on_all_workspaces", ""},
      {"core:window", "deny-internal-toggle-maximize", "", "internal_toggle_maximize"},
      {"core:window", "allow-toggle-maximize", "toggle_maximize", ""},
      {"window-state", "allow-save-window-state", "save_window_state", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.manifest) + " " + r.identifier);
    const auto& p = manifests().at(r.manifest).permissions.at(r.identifier);
    EXPECT_EQ(p.identifier, r.identifier);
    // Turns "" into an empty list and any other text into a one-element list.
    const auto list = [](const char* c) {
      return *c ? std::vector<std::string>{c} : std::vector<std::string>{};
    };
    EXPECT_EQ(p.allow_commands, list(r.allows));
    EXPECT_EQ(p.deny_commands, list(r.denies));
  }
  // core:resources has a single command, close, so it has exactly one allow- and one deny- entry.
  EXPECT_EQ(manifests().at("core:resources").permissions.size(), 2u);
  EXPECT_EQ(manifests().at("core:resources").default_set->members,
            std::vector<std::string>{"allow-close"});
}

TEST(Manifests, ByteOrderPutsANameBeforeItsExtensionsAndAHyphenBeforeALetter) {
  struct row {
    const char* manifest;
    const char* before;
    const char* after;
  };
  // In byte order "allow-remove" is a prefix of "allow-remove-at" and sorts first. '-' (0x2D) is
  // below every letter, so "allow-set-max-size" precedes "allow-set-maximizable".
  const row rows[] = {
      {"core:menu", "allow-remove", "allow-remove-at"},
      {"core:tray", "allow-set-icon", "allow-set-icon-as-template"},
      {"core:menu", "allow-set-as-window-menu", "allow-set-as-windows-menu-for-nsapp"},
      {"core:window", "allow-set-fullscreen", "allow-set-fullscreen-on-monitor"},
      {"core:window", "allow-set-size", "allow-set-size-constraints"},
      {"core:window", "allow-set-size-constraints", "allow-set-skip-taskbar"},
      {"core:window", "allow-set-max-size", "allow-set-maximizable"},
      {"core:window", "allow-set-min-size", "allow-set-minimizable"},
      {"core:app", "allow-supports-multiple-windows", "allow-vandrel-version"},
      {"core:app", "allow-vandrel-version", "allow-version"},
      {"core:window", "allow-unminimize", "deny-activity-name"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.before) + " < " + r.after);
    const auto ids = permission_ids(manifests().at(r.manifest));
    const auto before = std::ranges::find(ids, r.before);
    const auto after = std::ranges::find(ids, r.after);
    ASSERT_NE(before, ids.end());
    ASSERT_NE(after, ids.end());
    // Iterators into the same vector compare by position, so this checks index order.
    EXPECT_LT(before, after);
  }
  const auto window = permission_ids(manifests().at("core:window"));
  // 79 allow- entries sit at 0..78 and 79 deny- entries at 79..157, each half sorted by bytes.
  ASSERT_EQ(window.size(), 158u);
  EXPECT_EQ(window[0], "allow-activity-name");
  EXPECT_EQ(window[78], "allow-unminimize");
  EXPECT_EQ(window[79], "deny-activity-name");
  EXPECT_EQ(window[157], "deny-unminimize");
}

TEST(Manifests, DefaultSetsKeepTheirOwnOrder) {
  const auto& menu = manifests().at("core:menu");
  // allow-new leads the menu default set even though allow-append sorts first in the permission
  // map, so default sets are not re-sorted.
  EXPECT_EQ(menu.default_set->members[0], "allow-new");
  EXPECT_EQ(menu.default_set->members[1], "allow-append");
  EXPECT_EQ(permission_ids(menu)[0], "allow-append");
  EXPECT_EQ(permission_ids(menu)[1], "allow-create-default");

  const auto& window = manifests().at("core:window");
  EXPECT_EQ(window.default_set->members[0], "allow-get-all-windows");
  EXPECT_EQ(window.default_set->members[1], "allow-scale-factor");
  EXPECT_EQ(window.default_set->members[27], "allow-internal-toggle-maximize");
  // Each of these six exists as a window permission, yet none is a member of the window default
  // set.
  for (const char* id : {"allow-show", "allow-hide", "allow-close", "allow-set-focus",
                         "allow-unminimize", "allow-toggle-maximize"}) {
    EXPECT_TRUE(window.permissions.contains(id)) << id;
    EXPECT_EQ(std::ranges::count(window.default_set->members, id), 0) << id;
  }
}

// Commands whose "allow-" permission is in no default set.
TEST(Manifests, CommandsOutsideTheDefaultSet) {
  const auto outside = [](const char* key) {
    const auto& m = manifests().at(key);
    std::vector<std::string> result;
    for (const auto& command : commands_of(m)) {
      // A command is outside when its allow- identifier appears zero times among the default
      // members.
      if (std::ranges::count(m.default_set->members, allow_permission(command).identifier) == 0)
        result.push_back(command);
    }
    return result;
  };
  EXPECT_EQ(outside("core:app"),
            (std::vector<std::string>{"app_hide", "app_show", "default_window_icon", "exit",
                                      "fetch_data_store_identifiers", "fetch_profile_identifiers",
                                      "remove_data_store", "remove_profile", "set_app_theme",
                                      "set_dock_visibility"}));
  EXPECT_EQ(outside("core:webview"),
            (std::vector<std::string>{
                "clear_all_browsing_data", "create_webview", "create_webview_window", "print",
                "reparent", "set_webview_auto_resize", "set_webview_background_color",
                "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom",
                "webview_close", "webview_hide", "webview_show"}));
  // The 28 default members are distinct allow- entries, so 79 commands minus 28 leaves 51 outside.
  EXPECT_EQ(outside("core:window").size(), 79u - 28u);
  for (const char* key : {"core:menu", "core:tray", "window-state", "core:event", "core:image",
                          "core:path", "core:resources"}) {
    EXPECT_TRUE(outside(key).empty()) << key;
  }
}

// Compares the whole map, keys and values, against the cached build.
TEST(Manifests, TwoBuildsAreEqual) { EXPECT_EQ(build_manifests(), manifests()); }

TEST(CommandGroups, OneGroupPerManifestButCoreWithExactlyItsCommands) {
  // Group names are the manifest keys without the core: prefix. core itself has no commands and
  // yields no group, which leaves ten groups.
  const auto groups = command_groups_of(build_permission_table());
  std::vector<std::string> names;
  for (const auto& [name, commands] : groups) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"app", "event", "image", "menu", "path", "resources",
                                             "tray", "webview", "window", "window-state"}));
  EXPECT_EQ(groups.at("window").size(), 79u);
  EXPECT_EQ(groups.at("window-state"),
            (std::set<std::string>{"filename", "restore_state", "save_window_state"}));
  EXPECT_TRUE(groups.at("app").contains("vandrel_version"));
  EXPECT_TRUE(groups.at("window").contains("maximize"));
  // Groups hold command names with underscores, not identifier-style names with hyphens.
  EXPECT_FALSE(groups.at("window").contains("set-focus"));
  std::size_t total = 0;
  for (const auto& [name, commands] : groups) total += commands.size();
  // The ten groups together hold the same 175 commands as the manifests.
  EXPECT_EQ(total, 175u);
}

}  // namespace
}  // namespace vandrel::context
