/*
 * Tests the key order of sorted_map and how insert_entry overwrites a value. It also tests the
 * naming rules that turn a command into its allow- and deny- permissions and a manifest key into
 * its plugin name.
 */
#include "context/permission_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandrel::context {
namespace {

std::vector<std::string> keys_of(const sorted_map<int>& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

TEST(SortedMap, OrdersKeysAsUnsignedBytesWithAPrefixFirst) {
  sorted_map<int> map;
  // Inserted out of order on purpose; "\xC3\xA9" is a byte >= 0x80 that a
  // signed-char comparison would put before every ASCII key.
  for (const char* key : {"core:window", "\xC3\xA9", "core:app", "core", "window-state", "~",
                          "plugin:window|x", "plugin:window-state|x", ""}) {
    insert_entry(map, key, 0);
  }
  // Byte order puts the empty key first and a prefix before its extensions. It puts '-' (0x2D)
  // before '|' (0x7C), so "plugin:window-state|x" precedes "plugin:window|x", and '~' (0x7E)
  // before the key starting with byte 0xC3.
  EXPECT_EQ(keys_of(map), (std::vector<std::string>{"", "core", "core:app", "core:window",
                                                    "plugin:window-state|x", "plugin:window|x",
                                                    "window-state", "~", "\xC3\xA9"}));
}

TEST(SortedMap, InsertUnderAKeyAlreadyPresentKeepsOneEntryWithTheNewValue) {
  sorted_map<std::string> map;
  insert_entry(map, "allow-new", std::string("first"));
  // A second insert under the same key replaces the value rather than adding a duplicate or
  // keeping the first.
  insert_entry(map, "allow-new", std::string("second"));
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at("allow-new"), "second");
}

TEST(NamingRules, PermissionsOfOneCommand) {
  // Each underscore becomes a hyphen and allow- is prepended, while allow_commands keeps the
  // command unchanged.
  const auto allow = allow_permission("set_show_menu_on_right_click");
  EXPECT_EQ(allow.identifier, "allow-set-show-menu-on-right-click");
  EXPECT_EQ(allow.allow_commands, std::vector<std::string>{"set_show_menu_on_right_click"});
  EXPECT_TRUE(allow.deny_commands.empty());

  const auto deny = deny_permission("emit_to");
  EXPECT_EQ(deny.identifier, "deny-emit-to");
  EXPECT_TRUE(deny.allow_commands.empty());
  EXPECT_EQ(deny.deny_commands, std::vector<std::string>{"emit_to"});

  // Both generated permissions leave every optional field unset.
  for (const auto& p : {allow, deny}) {
    EXPECT_FALSE(p.version);
    EXPECT_FALSE(p.description);
    EXPECT_FALSE(p.allow_scopes);
    EXPECT_FALSE(p.deny_scopes);
    EXPECT_FALSE(p.platforms);
  }
}

TEST(NamingRules, PluginNameDropsOnlyTheCorePrefix) {
  // Only a leading core: is removed; a key without it comes back unchanged.
  EXPECT_EQ(plugin_name_of("core:window"), "window");
  EXPECT_EQ(plugin_name_of("core:app"), "app");
  EXPECT_EQ(plugin_name_of("window-state"), "window-state");
}

}  // namespace
}  // namespace vandrel::context
