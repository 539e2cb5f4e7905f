#include "platform/instance.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "unit/temp_folder.h"

namespace vandrel::platform {
namespace {

using namespace std::chrono_literals;
using lock_outcome = lock_attempt::outcome;

// Every test gets a runtime folder of its own.
class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }

  vandrel::testing::temp_folder folder_{"vandrel-instance-test"};
  std::filesystem::path dir_ = folder_.path();
};

struct received_message {
  std::uint32_t kind = 0;
  std::string payload;
  std::thread::id thread;
};

// Runs the default loop on this thread until `work` (on another thread) is done.
template <class T>
T while_serving(std::function<T()> work) {
  std::atomic<bool> done = false;
  std::optional<T> outcome;
  std::thread worker([&] {
    outcome = work();
    done = true;
    g_main_context_wakeup(nullptr);
  });
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!done && std::chrono::steady_clock::now() < give_up)
    g_main_context_iteration(nullptr, TRUE);
  worker.join();
  return std::move(*outcome);
}

result<std::uint32_t> send_once(std::string_view name, std::uint32_t kind, std::string payload,
                                std::chrono::milliseconds timeout = 5000ms) {
  auto connection = find_handoff_server(name);
  if (!connection) return fail("not found");
  return send_handoff(std::move(*connection), kind, payload, timeout);
}

// --- lock --------------------------------------------------------------------

TEST_F(InstanceTest, LockIsExclusiveUntilReleased) {
  lock_attempt first = create_named_lock("id-sim");
  ASSERT_EQ(first.state, lock_outcome::acquired) << first.failure;
  ASSERT_TRUE(first.lock.has_value());

  // A second open of the same name conflicts even within this process.
  lock_attempt second = create_named_lock("id-sim");
  EXPECT_EQ(second.state, lock_outcome::already_held);
  EXPECT_FALSE(second.lock.has_value());
  EXPECT_EQ(create_named_lock("other-sim").state, lock_outcome::acquired);

  first.lock.reset();
  EXPECT_EQ(create_named_lock("id-sim").state, lock_outcome::acquired);
}

TEST_F(InstanceTest, LockThatCannotBeMadeIsReportedAsFailed) {
  lock_attempt bad_name = create_named_lock("a/b");
  EXPECT_EQ(bad_name.state, lock_outcome::failed);
  EXPECT_FALSE(bad_name.failure.empty());

  setenv("XDG_RUNTIME_DIR", (dir_ / "missing").c_str(), 1);
  lock_attempt no_folder = create_named_lock("id-sim");
  EXPECT_EQ(no_folder.state, lock_outcome::failed);
  EXPECT_NE(no_folder.failure.find("missing"), std::string::npos) << no_folder.failure;
}

TEST_F(InstanceTest, LockOfAKilledProcessIsFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    lock_attempt held = create_named_lock("id-sim");
    const char state = held.state == lock_outcome::acquired ? 'y' : 'n';
    (void)!write(ready[1], &state, 1);
    pause();
    _exit(0);
  }
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  EXPECT_EQ(state, 'y');
  EXPECT_EQ(create_named_lock("id-sim").state, lock_outcome::already_held);

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(create_named_lock("id-sim").state, lock_outcome::acquired);
}

TEST_F(InstanceTest, ProgramsStartedByTheHolderDoNotKeepItsLockAfterItDies) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    lock_attempt held = create_named_lock("id-sim");
    pid_t sleeper = 0;
    char sleep_arg[] = "sleep";
    char seconds_arg[] = "30";
    char* argv[] = {sleep_arg, seconds_arg, nullptr};
    if (held.state != lock_outcome::acquired ||
        posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ) != 0)
      sleeper = 0;
    (void)!write(ready[1], &sleeper, sizeof sleeper);
    pause();
    _exit(0);
  }
  pid_t sleeper = 0;
  ASSERT_EQ(read(ready[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
  ASSERT_GT(sleeper, 0);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // The holder's program lives on; the lock must not.
  EXPECT_EQ(create_named_lock("id-sim").state, lock_outcome::acquired);
  kill(sleeper, SIGKILL);
  close(ready[0]);
  close(ready[1]);
}

// --- hand-off ----------------------------------------------------------------

TEST_F(InstanceTest, MessageReachesTheReceiverOnTheLoopThreadAndItsAnswerComesBack) {
  std::vector<received_message> received;
  auto server = start_handoff_server("id-siw", [&](std::uint32_t kind, std::string_view payload) {
    received.push_back({kind, std::string(payload), std::this_thread::get_id()});
    return 7u;
  });
  ASSERT_TRUE(server.has_value()) << server.error().message;

  // Larger than a socket buffer, with NUL bytes inside and at the end.
  std::string big(300 * 1024, 'x');
  big[5] = '\0';
  big.back() = '\0';
  const std::vector<std::pair<std::uint32_t, std::string>> messages = {
      {1543, big}, {1542, ""}, {0xFFFFFFFF, "\xff\xfe"}};
  for (const auto& [kind, payload] : messages) {
    auto answer =
        while_serving<result<std::uint32_t>>([&] { return send_once("id-siw", kind, payload); });
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(*answer, 7u);
  }
  ASSERT_EQ(received.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(received[i].kind, messages[i].first);
    EXPECT_EQ(received[i].payload, messages[i].second);
    EXPECT_EQ(received[i].thread, std::this_thread::get_id());
  }
}

TEST_F(InstanceTest, NoServerMeansNotFound) {
  EXPECT_FALSE(find_handoff_server("id-siw").has_value());
  auto server = start_handoff_server("id-siw", [](std::uint32_t, std::string_view) { return 1u; });
  ASSERT_TRUE(server.has_value());
  EXPECT_TRUE(find_handoff_server("id-siw").has_value());
  server = fail("stopped");
  EXPECT_FALSE(find_handoff_server("id-siw").has_value());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "id-siw.sock"));
}

TEST_F(InstanceTest, LeftoverSocketFileIsNotFoundAndIsReplacedByTheNextServer) {
  // What a killed server leaves: a bound socket file that nobody listens on.
  const std::string path = (dir_ / "id-siw.sock").string();
  const int leftover = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(leftover, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(leftover);
  ASSERT_TRUE(std::filesystem::exists(path));

  EXPECT_FALSE(find_handoff_server("id-siw").has_value());
  int calls = 0;
  auto server = start_handoff_server("id-siw", [&](std::uint32_t, std::string_view) {
    ++calls;
    return 1u;
  });
  ASSERT_TRUE(server.has_value()) << server.error().message;
  auto answer = while_serving<result<std::uint32_t>>([] { return send_once("id-siw", 1543, "d"); });
  EXPECT_TRUE(answer.has_value());
  EXPECT_EQ(calls, 1);
}

TEST_F(InstanceTest, StoppedServerLeavesTheSocketOfItsSuccessorAlone) {
  auto receiver = [](std::uint32_t, std::string_view) { return 1u; };
  auto old_server = start_handoff_server("id-siw", receiver);
  ASSERT_TRUE(old_server.has_value());
  auto new_server = start_handoff_server("id-siw", receiver);
  ASSERT_TRUE(new_server.has_value());

  old_server = fail("stopped");
  auto answer = while_serving<result<std::uint32_t>>([] { return send_once("id-siw", 1543, ""); });
  EXPECT_TRUE(answer.has_value()) << answer.error().message;
}

TEST_F(InstanceTest, SenderGivesUpWhenNoAnswerComesInTime) {
  auto server = start_handoff_server("id-siw", [](std::uint32_t, std::string_view) { return 1u; });
  ASSERT_TRUE(server.has_value());
  // Nobody runs the loop, so the server never answers.
  const auto start = std::chrono::steady_clock::now();
  auto answer = send_once("id-siw", 1543, "d", 300ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(answer.has_value());
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 5s);
}

TEST_F(InstanceTest, IncompleteRequestIsDroppedAndServingGoesOn) {
  int calls = 0;
  auto server = start_handoff_server("id-siw", [&](std::uint32_t, std::string_view) {
    ++calls;
    return 1u;
  });
  ASSERT_TRUE(server.has_value());
  auto raw_send = [&](std::string bytes) {
    return while_serving<bool>([&] {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                    (dir_ / "id-siw.sock").c_str());
      bool answered = false;
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        (void)!write(fd, bytes.data(), bytes.size());
        shutdown(fd, SHUT_WR);
        char answer[4];
        answered = read(fd, answer, 4) == 4;
      }
      close(fd);
      return answered;
    });
  };
  // A header that promises 10 bytes and brings 3.
  EXPECT_FALSE(raw_send(std::string("\x07\x06\0\0\x0a\0\0\0abc", 11)));
  // A header cut short.
  EXPECT_FALSE(raw_send(std::string("\x07\x06\0", 3)));
  // A whole request followed by the end of the stream is served.
  EXPECT_TRUE(raw_send(std::string("\x07\x06\0\0\x03\0\0\0abc", 11)));
  EXPECT_EQ(calls, 1);
}

// Forks a sender that runs as `uid`; gives its exit code: 0 answered,
// 1 refused without an answer, 2 not found.
int send_as(uid_t uid) {
  const pid_t child = fork();
  if (child == 0) {
    if (uid != getuid() && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(3);
    auto connection = find_handoff_server("id-siw");
    if (!connection) _exit(2);
    _exit(send_handoff(std::move(*connection), 1543, "payload", 5000ms).has_value() ? 0 : 1);
  }
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up)
    g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstanceTest, OnlyPeersOfTheSameUserAreServed) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
  int calls = 0;
  auto server = start_handoff_server("id-siw", [&](std::uint32_t, std::string_view) {
    ++calls;
    return 1u;
  });
  ASSERT_TRUE(server.has_value());
  // Let the other user reach the socket at all, so that the server decides.
  chmod(dir_.c_str(), 0755);
  chmod((dir_ / "id-siw.sock").c_str(), 0777);

  EXPECT_EQ(send_as(65534), 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(send_as(getuid()), 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vandrel::platform
