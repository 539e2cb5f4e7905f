/*
 * Checks that build_context_on_own_thread returns a complete record: configured names, exactly two
 * embedded assets including the loading page, a default window icon, and the direct page call
 * pattern.
 */
#include "shell/context_step.h"

#include <gtest/gtest.h>

namespace vandrel::shell {
namespace {

TEST(ContextStep, BuildsTheWholeRecordOnItsOwnThread) {
  const context::app_context ctx = build_context_on_own_thread();
  EXPECT_EQ(ctx.config.product_name, "QorvanTessary");
  EXPECT_EQ(ctx.config.app_identifier, "com.qorvan.tess");
  ASSERT_EQ(ctx.assets.list_assets().size(), 2u);
  EXPECT_TRUE(ctx.assets.get_asset("/loading.html"));
  EXPECT_TRUE(ctx.default_window_icon);
  EXPECT_EQ(ctx.page_call_pattern, context::ipc_pattern::direct);
}

}  // namespace
}  // namespace vandrel::shell
