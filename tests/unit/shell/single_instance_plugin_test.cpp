// The facility's set-up against real locks and sockets, with backend state
// made by hand in place of a running shell. The second launch is a forked
// child: its hand-off ends the process.
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "unit/temp_folder.h"

#include "platform/instance.h"
#include "platform/process.h"
#include "platform/shell_core.h"
#include "shell/single_instance.h"

namespace vandrel::shell {
namespace {

using namespace std::chrono_literals;

constexpr const char* IDENTIFIER = "app.example.qtx";

struct call {
  std::vector<std::string> args;
  std::string cwd;
  std::thread::id thread;
};

class SingleInstancePlugin : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    auto state = std::make_shared<platform::app_handle::impl>();
    state->runtime.app_identifier = IDENTIFIER;
    app_.emplace(state);
  }

  platform::plugin make_recording_plugin() {
    return make_single_instance_plugin(
        [this](const platform::app_handle& app, std::vector<std::string> args, std::string cwd) {
          EXPECT_EQ(&app.state(), &app_->state());
          calls_.push_back({std::move(args), std::move(cwd), std::this_thread::get_id()});
        });
  }

  struct launch_outcome {
    int exit_code = -1;
    std::chrono::steady_clock::duration took{};
  };

  // A second launch in a child process from `cwd`, while this process serves
  // the loop.
  launch_outcome launch_again(const std::filesystem::path& cwd) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(90);
      platform::plugin second = make_recording_plugin();
      second.setup(*app_);
      _exit(91);  // the set-up returned: it took itself for the first instance
    }
    int status = 0;
    const auto give_up = start + 30s;
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(1ms);
    }
    launch_outcome outcome;
    outcome.took = std::chrono::steady_clock::now() - start;
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    return outcome;
  }

  vandrel::testing::temp_folder folder_{"vandrel-single-test"};
  std::filesystem::path dir_ = folder_.path();
  std::optional<platform::app_handle> app_;
  std::vector<call> calls_;
  std::optional<platform::handoff_server> late_server_;
};

TEST_F(SingleInstancePlugin, SecondLaunchHandsItsDirectoryAndArgumentsOverAndEndsWithZero) {
  platform::plugin first = make_recording_plugin();
  EXPECT_EQ(first.name, "single-instance");
  first.setup(*app_);  // returns: the first instance
  EXPECT_TRUE(std::filesystem::exists(dir_ / (std::string(IDENTIFIER) + "-sim")));

  const std::filesystem::path cwd = dir_ / "working dir ü";
  std::filesystem::create_directory(cwd);
  const launch_outcome outcome = launch_again(cwd);
  EXPECT_EQ(outcome.exit_code, 0);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].cwd, cwd.string());
  // The child is a fork of this test program: same command line.
  EXPECT_EQ(calls_[0].args, platform::process_arguments());
  EXPECT_FALSE(calls_[0].args.empty());
  EXPECT_EQ(calls_[0].thread, std::this_thread::get_id());

  // And again: the endpoint serves every later launch.
  EXPECT_EQ(launch_again(dir_).exit_code, 0);
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].cwd, dir_.string());
}

TEST_F(SingleInstancePlugin, LockWithoutEndpointEndsTheLaunchAfterAboutOneSecond) {
  platform::lock_attempt held = platform::create_named_lock(std::string(IDENTIFIER) + "-sim");
  ASSERT_EQ(held.state, platform::lock_attempt::outcome::acquired);

  const launch_outcome outcome = launch_again(dir_);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_GE(outcome.took, 900ms);
  EXPECT_LT(outcome.took, 5s);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(SingleInstancePlugin, LaunchThatFindsTheEndpointLateStillHandsOver) {
  platform::lock_attempt held = platform::create_named_lock(std::string(IDENTIFIER) + "-sim");
  ASSERT_EQ(held.state, platform::lock_attempt::outcome::acquired);
  // The endpoint turns up 300 ms after the launch started looking.
  g_timeout_add(
      300,
      [](gpointer raw) -> gboolean {
        auto* self = static_cast<SingleInstancePlugin*>(raw);
        auto server = platform::start_handoff_server(
            {std::string(IDENTIFIER) + "-sic", std::string(IDENTIFIER) + "-siw"},
            [self](std::uint32_t kind, std::string_view payload) {
              if (auto launch = decode_handoff_payload(kind, payload))
                self->calls_.push_back({launch->args, launch->cwd, std::this_thread::get_id()});
              return 1u;
            });
        if (server) self->late_server_ = std::move(*server);
        return G_SOURCE_REMOVE;
      },
      this);
  const launch_outcome outcome = launch_again(dir_);
  ASSERT_TRUE(late_server_.has_value());
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_LT(outcome.took, 900ms);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].cwd, dir_.string());
}

TEST_F(SingleInstancePlugin, FirstInstanceRunsEvenWhenTheLockCannotBeMadeAndSaysSo) {
  const std::string lock = std::string(IDENTIFIER) + "-sim";
  std::filesystem::create_directory(dir_ / lock);  // a folder where the lock file goes
  platform::plugin first = make_recording_plugin();
  ::testing::internal::CaptureStderr();
  first.setup(*app_);  // returns instead of ending the process
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(said.starts_with("single instance: cannot take the lock " + lock + " (")) << said;
  EXPECT_TRUE(said.ends_with("); running without it\n")) << said;
}

}  // namespace
}  // namespace vandrel::shell
