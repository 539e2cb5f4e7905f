/*
 * Checks that the application context is built from the embedded page table with the expected
 * configuration, package details, assets and default icon, and that it turns into the runtime the
 * shell is given. no_icon supplies icon calls whose loader always fails, so a build without an
 * icon can be compared against a normal one. One test runs the builder's thread body on its own
 * thread and checks that the result comes back through a shared slot whose only remaining owner
 * after the join is the test.
 */
#include "context/app_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/thread.h"

namespace vandrel::context {
namespace {

// The metric always answers 32 and every icon load fails, so the build yields no default icon
// while everything else is built as usual.
icon_calls no_icon() {
  return icon_calls{.metric = [](platform::system_metric) { return 32; },
                    .load_icon = [](int, std::uint32_t, std::uint32_t) -> result<icon_resource> {
                      return fail("The specified resource name cannot be found in the image file.");
                    }};
}

TEST(AppContext, CarriesTheProgramsIdentityAndConfiguration) {
  const app_context ctx = build_app_context(make_embedded_page_table());
  EXPECT_EQ(ctx.config.product_name, "QorvanTessary");
  EXPECT_EQ(ctx.config.version, "0.1.2");
  EXPECT_EQ(ctx.config.app_identifier, "com.qorvan.tess");
  EXPECT_EQ(ctx.config.app_identifier.size(), 15u);
  EXPECT_EQ(ctx.config.frontend_dist, "../web");
  EXPECT_EQ(
      ctx.config.bundle_icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
  // Left at the shell's defaults.
  EXPECT_TRUE(ctx.config.configured_windows.empty());
  EXPECT_FALSE(ctx.config.configured_tray_icon);
  EXPECT_FALSE(ctx.config.content_security_policy);
  EXPECT_FALSE(ctx.config.dev_content_security_policy);
  EXPECT_FALSE(ctx.config.freeze_prototype);
  EXPECT_FALSE(ctx.config.global_page_api);
  EXPECT_TRUE(ctx.config.plugin_settings.empty());
  EXPECT_EQ(ctx.page_call_pattern, ipc_pattern::direct);

  EXPECT_EQ(ctx.package.package_name, ctx.config.product_name);
  // Different data pointers show that the package name is a separate string, not a view into the
  // configuration's.
  EXPECT_NE(ctx.package.package_name.data(), ctx.config.product_name.data());  // held apart
  EXPECT_EQ(ctx.package.package_version, *parse_semantic_version("0.1.2"));
  // A pre-release of the same version ranks below the release.
  EXPECT_GT(ctx.package.package_version, *parse_semantic_version("0.1.2-rc.1"));
  EXPECT_EQ(ctx.package.authors, "Qorvan");
  EXPECT_EQ(ctx.package.description, "QorvanTessary桌面壳");
  EXPECT_EQ(ctx.package.project_name, "vandrel");

  ASSERT_EQ(ctx.assets.list_assets().size(), 2u);
  EXPECT_TRUE(ctx.assets.get_asset("/loading.html"));
  EXPECT_TRUE(ctx.default_window_icon);
}

TEST(AppContext, TwoBuildsGiveEqualRecords) {
  const app_context a = build_app_context(make_embedded_page_table());
  // The second build uses the failing icon calls. Every field but the icon must still match the
  // first build.
  const app_context b = build_app_context(make_embedded_page_table(), no_icon());
  EXPECT_EQ(a.config, b.config);
  EXPECT_EQ(a.package, b.package);
  EXPECT_EQ(a.page_call_pattern, b.page_call_pattern);
  ASSERT_EQ(a.assets.list_assets().size(), b.assets.list_assets().size());
  for (std::size_t i = 0; i < a.assets.list_assets().size(); ++i) {
    EXPECT_EQ(a.assets.list_assets()[i].asset_key, b.assets.list_assets()[i].asset_key);
    // Equal pointers: both builds refer to the same constant stored bytes, not copies.
    EXPECT_EQ(a.assets.list_assets()[i].stored.data(), b.assets.list_assets()[i].stored.data());
  }
  EXPECT_EQ(a.permissions.manifests, b.permissions.manifests);
  EXPECT_EQ(command_groups_of(a.permissions), command_groups_of(b.permissions));
  // Only the icon may differ.
  EXPECT_TRUE(a.default_window_icon);
  EXPECT_FALSE(b.default_window_icon);
}

TEST(AppContext, MissingIconStillGivesACompleteRecord) {
  // The icon failure is not fatal to the build; configuration and assets are still complete.
  const app_context ctx = build_app_context(make_embedded_page_table(), no_icon());
  EXPECT_FALSE(ctx.default_window_icon);
  EXPECT_EQ(ctx.config.product_name, "QorvanTessary");
  EXPECT_TRUE(ctx.assets.get_asset("/error.html"));
}

TEST(AppContext, ThreadBodyFillsTheSlotAndLetsGoOfIt) {
  // The slot is shared between the test and the work item; the thread body fills it.
  auto slot = std::make_shared<std::optional<app_context>>();
  context_thread_work work{"vandrel-context", make_embedded_page_table(), slot};
  const std::string name = work.thread_name;
  // The work is moved into the lambda, so the thread's copy is the only other holder of the slot.
  // The stack size requested is 8 MiB.
  auto thread = platform::spawn_thread(name, 8 * 1024 * 1024, [work = std::move(work)]() mutable {
    context_thread_main(std::move(work));
  });
  ASSERT_TRUE(thread);
  ASSERT_TRUE(platform::join_thread(std::move(*thread)));
  ASSERT_TRUE(slot->has_value());
  // The thread body must release its reference when it ends. A count of 1 shows nothing else kept
  // the slot.
  EXPECT_EQ(slot.use_count(), 1) << "the entry routine is the only owner after the join";
  EXPECT_EQ((*slot)->config.app_identifier, "com.qorvan.tess");
}

TEST(AppContext, RuntimeCarriesWhatTheShellNeeds) {
  // The groups and icon are read before to_runtime consumes the context, for comparison
  // afterwards.
  app_context ctx = build_app_context(make_embedded_page_table());
  const auto groups = command_groups_of(ctx.permissions);
  const auto icon = ctx.default_window_icon;
  const platform::app_runtime runtime = to_runtime(std::move(ctx));
  EXPECT_EQ(runtime.product_name, "QorvanTessary");
  EXPECT_EQ(runtime.version, "0.1.2");
  EXPECT_EQ(runtime.app_identifier, "com.qorvan.tess");
  ASSERT_TRUE(runtime.assets);
  const auto page = runtime.assets->get_asset("/loading.html");
  ASSERT_TRUE(page);
  // The decoded loading page contains the status hook the shell calls.
  EXPECT_NE(page->find("__vandrelSetStatus"), std::string::npos);
  EXPECT_EQ(runtime.default_window_icon, icon);
  EXPECT_EQ(runtime.command_groups, groups);
  ASSERT_TRUE(runtime.check_page_call);
  // A remote page may call nothing.
  platform::page_call_origin remote{false, "https://example.test/", "main", "main"};
  EXPECT_FALSE(runtime.check_page_call("plugin:window|show", remote));
}

}  // namespace
}  // namespace vandrel::context
