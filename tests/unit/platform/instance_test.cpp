/*
 * Exercises the single-instance parts of the platform layer. Named locks live in the runtime
 * folder that XDG_RUNTIME_DIR points at. A hand-off server on a Unix socket passes a kind and a
 * payload from a sender to a receiver and returns the receiver's 32-bit answer. The receiver is
 * called from the default GLib loop, so a test that needs an answer sends from a worker thread
 * through while_serving while the test thread runs that loop. Some tests fork children that hold a
 * lock, listen as another user or send as another user, and report back through pipes or exit
 * codes.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "unit/temp_folder.h"

namespace vandrel::platform {
namespace {

using namespace std::chrono_literals;
using lock_outcome = lock_attempt::outcome;

// The endpoint that every hand-off test serves and looks up; only its second name, id-siw, decides
// the socket path, which is id-siw.sock in the runtime folder.
const handoff_endpoint id_endpoint{"id-sic", "id-siw"};

// Every test gets a runtime folder of its own.
class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ends the test when the temporary folder has no path, before that path is put into the
    // environment.
    ASSERT_FALSE(dir_.empty());
    // The overwrite flag 1 replaces any value inherited from the shell, so each lock file and
    // socket lands in this test's own folder.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }

  // Must stay declared before dir_: members are initialised in declaration order, and dir_ copies
  // this folder's path.
  vandrel::testing::temp_folder folder_{"vandrel-instance-test"};
  std::filesystem::path dir_ = folder_.path();
};

// One receiver call as a test records it; the thread id lets a test check that the call came on
// the loop thread.
struct received_message {
  std::uint32_t kind = 0;
  std::string payload;
  std::thread::id thread;
};

// Runs the default loop on this thread until `work` (on another thread) is done.
template <class T>
T while_serving(std::function<T()> work) {
  // Set by the worker only after outcome is filled; the atomic store and load make that write
  // visible here once done reads true.
  std::atomic<bool> done = false;
  std::optional<T> outcome;
  std::thread worker([&] {
    outcome = work();
    done = true;
    // Wakes the blocking iteration below so it sees done at once instead of sleeping until another
    // source fires.
    g_main_context_wakeup(nullptr);
  });
  // The 30-second bound stops a server that never answers from hanging the run; join still waits
  // for the worker itself.
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!done && std::chrono::steady_clock::now() < give_up)
    g_main_context_iteration(nullptr, TRUE);
  worker.join();
  return std::move(*outcome);
}

// Turns a missing server into an error reading not found; otherwise it moves the found connection
// into send_handoff with the given timeout.
result<std::uint32_t> send_once(const handoff_endpoint& endpoint, std::uint32_t kind,
                                std::string payload, std::chrono::milliseconds timeout = 5000ms) {
  auto connection = find_handoff_server(endpoint);
  if (!connection) return fail("not found");
  return send_handoff(std::move(*connection), kind, payload, timeout);
}

// --- lock --------------------------------------------------------------------

TEST_F(InstanceTest, LockIsExclusiveUntilReleased) {
  // The failure text is streamed so that a failed assertion shows why the lock could not be made.
  lock_attempt first = create_named_lock("id-sim");
  ASSERT_EQ(first.state, lock_outcome::acquired) << first.failure;
  ASSERT_TRUE(first.lock.has_value());

  // A second open of the same name conflicts even within this process.
  lock_attempt second = create_named_lock("id-sim");
  EXPECT_EQ(second.state, lock_outcome::already_held);
  EXPECT_FALSE(second.lock.has_value());
  // Locks of different names do not affect each other.
  EXPECT_EQ(create_named_lock("other-sim").state, lock_outcome::acquired);

  // Resetting the optional gives up the lock, so the same name can be taken again at once.
  first.lock.reset();
  EXPECT_EQ(create_named_lock("id-sim").state, lock_outcome::acquired);
}

TEST_F(InstanceTest, LockThatCannotBeMadeIsReportedAsFailed) {
  // A slash cannot be part of a file name in the runtime folder, so the attempt fails and says
  // why.
  lock_attempt bad_name = create_named_lock("a/b");
  EXPECT_EQ(bad_name.state, lock_outcome::failed);
  EXPECT_FALSE(bad_name.failure.empty());

  // Whatever sits at the lock's path other than a regular file; none is
  // followed, opened for writing or waited on.
  std::ofstream(dir_ / "target") << "not a lock";
  std::filesystem::create_directory(dir_ / "folder-sim");
  std::filesystem::create_symlink(dir_ / "target", dir_ / "link-sim");
  ASSERT_EQ(mkfifo((dir_ / "fifo-sim").c_str(), 0600), 0);
  for (const char* name : {"folder-sim", "link-sim", "fifo-sim"}) {
    lock_attempt odd = create_named_lock(name);
    EXPECT_EQ(odd.state, lock_outcome::failed) << name;
    // The failure text must name the entry that got in the way.
    EXPECT_NE(odd.failure.find(name), std::string::npos) << odd.failure;
  }
  // The target still reading "not a lock" shows that the symlink was neither followed for writing
  // nor truncated.
  std::ifstream target(dir_ / "target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "not a lock");
}

TEST_F(InstanceTest, LockOfAKilledProcessIsFree) {
  int ready[2];
  // The pipe lets the child report whether it got the lock before the parent checks.
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    lock_attempt held = create_named_lock("id-sim");
    const char state = held.state == lock_outcome::acquired ? 'y' : 'n';
    (void)!write(ready[1], &state, 1);
    // The child holds the lock until it is killed; _exit skips the atexit handlers that belong to
    // the parent's test run.
    pause();
    _exit(0);
  }
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  EXPECT_EQ(state, 'y');
  // The child's lock is held by another process, so this attempt must find it taken.
  EXPECT_EQ(create_named_lock("id-sim").state, lock_outcome::already_held);

  // SIGKILL leaves the child no chance to clean up, and waitpid makes sure it is dead before the
  // lock is tried again.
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
    // The sleeper is reported as 0 when either the lock or the spawn fails; the parent's ASSERT_GT
    // catches that.
    if (held.state != lock_outcome::acquired ||
        posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ) != 0)
      sleeper = 0;
    (void)!write(ready[1], &sleeper, sizeof sleeper);
    pause();
    _exit(0);
  }
  pid_t sleeper = 0;
  // The pid travels as raw bytes, and a short read fails the test.
  ASSERT_EQ(read(ready[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
  ASSERT_GT(sleeper, 0);
  // sleep runs on after its parent is killed, so the check below shows whether anything the holder
  // handed to it still keeps the lock.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // The holder's program lives on; the lock must not.
  EXPECT_EQ(create_named_lock("id-sim").state, lock_outcome::acquired);
  // Ends the sleeper, which is the holder's child rather than this process's.
  kill(sleeper, SIGKILL);
  close(ready[0]);
  close(ready[1]);
}

// --- hand-off ----------------------------------------------------------------

TEST_F(InstanceTest, MessageReachesTheReceiverOnTheLoopThreadAndItsAnswerComesBack) {
  // Filled only on the loop thread, and read only after each while_serving has returned.
  std::vector<received_message> received;
  auto server =
      start_handoff_server(id_endpoint, [&](std::uint32_t kind, std::string_view payload) {
        received.push_back({kind, std::string(payload), std::this_thread::get_id()});
        // The answer that each send_once below must bring back.
        return 7u;
      });
  ASSERT_TRUE(server.has_value()) << server.error().message;

  // Larger than a socket buffer, with NUL bytes inside and at the end.
  std::string big(300 * 1024, 'x');
  big[5] = '\0';
  big.back() = '\0';
  // The kinds include the largest 32-bit value, and one payload is empty.
  const std::vector<std::pair<std::uint32_t, std::string>> messages = {
      {1543, big}, {1542, ""}, {0xFFFFFFFF, "\xff\xfe"}};
  for (const auto& [kind, payload] : messages) {
    auto answer =
        while_serving<result<std::uint32_t>>([&] { return send_once(id_endpoint, kind, payload); });
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(*answer, 7u);
  }
  ASSERT_EQ(received.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(received[i].kind, messages[i].first);
    EXPECT_EQ(received[i].payload, messages[i].second);
    // The receiver ran on the test thread, the one that iterates the default context.
    EXPECT_EQ(received[i].thread, std::this_thread::get_id());
  }
}

TEST_F(InstanceTest, NoServerMeansNotFound) {
  EXPECT_FALSE(find_handoff_server(id_endpoint).has_value());
  auto server =
      start_handoff_server(id_endpoint, [](std::uint32_t, std::string_view) { return 1u; });
  ASSERT_TRUE(server.has_value());
  EXPECT_TRUE(find_handoff_server(id_endpoint).has_value());
  // Assigning an error destroys the held server; after that the socket file is gone and lookups
  // fail.
  server = fail("stopped");
  EXPECT_FALSE(find_handoff_server(id_endpoint).has_value());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "id-siw.sock"));
}

// The socket is named by the window name alone, which must be a plain file
// name; the class has no part in it here.
TEST_F(InstanceTest, TheEndpointIsTheSocketOfItsWindowName) {
  auto server =
      start_handoff_server(id_endpoint, [](std::uint32_t, std::string_view) { return 1u; });
  ASSERT_TRUE(server.has_value());
  EXPECT_TRUE(std::filesystem::is_socket(dir_ / "id-siw.sock"));
  // Exactly one entry, the socket: serving makes no lock or other file next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  // A different first name still finds the server, because only the window name picks the socket.
  EXPECT_TRUE(find_handoff_server({"other-sic", "id-siw"}).has_value());
  EXPECT_FALSE(find_handoff_server({"id-sic", "id-sic"}).has_value());
  EXPECT_FALSE(find_handoff_server({"id-siw", "other-siw"}).has_value());

  const auto ignore = [](std::uint32_t, std::string_view) { return 1u; };
  // An empty name, a dot, two dots, a slash, or a path leading out of the folder is refused by
  // both the server and the lookup.
  for (const char* name : {"", ".", "..", "a/b", "../id-siw"}) {
    EXPECT_FALSE(start_handoff_server({"id-sic", name}, ignore).has_value()) << name;
    EXPECT_FALSE(find_handoff_server({"id-sic", name}).has_value()) << name;
  }
}

TEST_F(InstanceTest, LeftoverSocketFileIsNotFoundAndIsReplacedByTheNextServer) {
  // What a killed server leaves: a bound socket file that nobody listens on.
  const std::string path = (dir_ / "id-siw.sock").string();
  // Binding creates the socket file, and closing without listen leaves it with no listener, so
  // connecting to it is refused.
  const int leftover = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(leftover, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(leftover);
  ASSERT_TRUE(std::filesystem::exists(path));

  EXPECT_FALSE(find_handoff_server(id_endpoint).has_value());
  int calls = 0;
  // Starting must take over that path rather than fail because the file already exists.
  auto server = start_handoff_server(id_endpoint, [&](std::uint32_t, std::string_view) {
    ++calls;
    return 1u;
  });
  ASSERT_TRUE(server.has_value()) << server.error().message;
  auto answer =
      while_serving<result<std::uint32_t>>([] { return send_once(id_endpoint, 1543, "d"); });
  EXPECT_TRUE(answer.has_value());
  // The request reached the new receiver exactly once.
  EXPECT_EQ(calls, 1);
}

TEST_F(InstanceTest, StoppedServerLeavesTheSocketOfItsSuccessorAlone) {
  auto receiver = [](std::uint32_t, std::string_view) { return 1u; };
  auto old_server = start_handoff_server(id_endpoint, receiver);
  ASSERT_TRUE(old_server.has_value());
  // The second server takes over the same socket path while the first still exists.
  auto new_server = start_handoff_server(id_endpoint, receiver);
  ASSERT_TRUE(new_server.has_value());

  // Destroying the first server must not unlink its successor's socket; the send below proves the
  // path still reaches a listener.
  old_server = fail("stopped");
  auto answer =
      while_serving<result<std::uint32_t>>([] { return send_once(id_endpoint, 1543, ""); });
  EXPECT_TRUE(answer.has_value()) << answer.error().message;
}

TEST_F(InstanceTest, SenderGivesUpWhenNoAnswerComesInTime) {
  auto server =
      start_handoff_server(id_endpoint, [](std::uint32_t, std::string_view) { return 1u; });
  ASSERT_TRUE(server.has_value());
  // Nobody runs the loop, so the server never answers.
  const auto start = std::chrono::steady_clock::now();
  // No loop runs, so only the 300 ms timeout can end this send.
  auto answer = send_once(id_endpoint, 1543, "d", 300ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(answer.has_value());
  EXPECT_GE(waited, 300ms);
  // Well short of the 5-second default, so the given timeout was the one used.
  EXPECT_LT(waited, 5s);
}

TEST_F(InstanceTest, IncompleteRequestIsDroppedAndServingGoesOn) {
  int calls = 0;
  auto server = start_handoff_server(id_endpoint, [&](std::uint32_t, std::string_view) {
    ++calls;
    return 1u;
  });
  ASSERT_TRUE(server.has_value());
  // Bypasses send_handoff to write arbitrary bytes, following frame's layout of four kind bytes,
  // four length bytes, then the payload. Shutting down the write half lets the server see the end
  // of the stream right after them; the result is true only when a whole 4-byte answer came back.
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
  // Only the complete request reached the receiver; the two broken ones never did.
  EXPECT_EQ(calls, 1);
}

// Connects to the endpoint's socket without the sender's checks, sends
// `bytes` and gives the answer; nothing when the server closes without one.
std::optional<std::uint32_t> raw_request(const std::filesystem::path& socket_path,
                                         std::string_view bytes) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  std::optional<std::uint32_t> answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::uint32_t value = 0;
    // MSG_WAITALL waits for all four answer bytes; if the server closes with fewer, the answer
    // stays empty.
    if (recv(fd, &value, sizeof value, MSG_WAITALL) == static_cast<ssize_t>(sizeof value))
      answer = value;
  }
  close(fd);
  return answer;
}

// Builds a request the way the server reads it: kind, then payload length, each as four host-order
// bytes, then the payload; for example, frame(1543, "p") is 9 bytes.
std::string frame(std::uint32_t kind, std::string_view payload) {
  std::string bytes(8, '\0');
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::memcpy(bytes.data(), &kind, 4);  // little-endian here, as on the wire
  std::memcpy(bytes.data() + 4, &length, 4);
  bytes.append(payload);
  return bytes;
}

// Runs `work` in a child that has become `uid`, serving the loop meanwhile;
// gives the child's exit code.
int in_child_as(uid_t uid, const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    // The group is switched before the user, because an unprivileged process may no longer change
    // its group; exit code 3 marks a failed switch, and no switch is made when uid is already
    // ours.
    if (uid != getuid() && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(3);
    _exit(work());
  }
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  // Waits without blocking and runs one loop iteration per millisecond, so the parent's server can
  // answer the child meanwhile.
  while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up)
    g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
  // Gives -1 when the child ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstanceTest, OnlyPeersOfTheSameUserAreServed) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
  int calls = 0;
  auto server = start_handoff_server(id_endpoint, [&](std::uint32_t, std::string_view) {
    ++calls;
    return 1u;
  });
  ASSERT_TRUE(server.has_value());
  // Let the other user reach the socket at all, so that the server decides.
  chmod(dir_.c_str(), 0755);
  chmod((dir_ / "id-siw.sock").c_str(), 0777);
  // The child exits with 0 when an answer came and 1 when none did.
  const auto request = [&] { return raw_request(dir_ / "id-siw.sock", frame(1543, "p")) ? 0 : 1; };

  // A peer of another uid gets no answer, and the receiver is never called.
  EXPECT_EQ(in_child_as(65534, request), 1);
  EXPECT_EQ(calls, 0);
  // The same user is served; this also shows the other uid failed only because of who it was.
  EXPECT_EQ(in_child_as(getuid(), request), 0);
  EXPECT_EQ(calls, 1);
}

TEST_F(InstanceTest, SenderTreatsAnotherUsersEndpointAsAbsent) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to serve as another user";
  // Another user's process listening under the name: bound here by root, then
  // listening as uid 65534 (the listener's credentials are taken at listen()).
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir_ / "id-siw.sock").c_str());
    // Binding as root before dropping privileges lets the socket land in the root-owned runtime
    // folder.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        setgid(65534) != 0 || setuid(65534) != 0 || listen(listener, 4) != 0)
      _exit(1);
    (void)!write(report[1], "L", 1);
    // Whatever connects: how many bytes it sent before it went away.
    pollfd waiting{listener, POLLIN, 0};
    char got = 'N';  // nobody connected
    if (poll(&waiting, 1, 10'000) == 1) {
      const int peer = accept(listener, nullptr, nullptr);
      char bytes[64];
      // A read of 0 means the sender closed having sent nothing; '+' means it wrote bytes first.
      got = read(peer, bytes, sizeof bytes) == 0 ? '0' : '+';
    }
    (void)!write(report[1], &got, 1);
    _exit(0);
  }
  char ready = 0;
  ASSERT_EQ(read(report[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'L');

  // The endpoint's owner differs, so the lookup must report no server.
  EXPECT_FALSE(find_handoff_server(id_endpoint).has_value());
  char seen = 0;
  ASSERT_EQ(read(report[0], &seen, 1), 1);
  EXPECT_EQ(seen, '0') << "the sender must connect, look, and send nothing";
  waitpid(other, nullptr, 0);
  close(report[0]);
  close(report[1]);
}

TEST_F(InstanceTest, AFewPeersAreServedAtOnceAndTheRestRefused) {
  int calls = 0;
  auto server = start_handoff_server(id_endpoint, [&](std::uint32_t, std::string_view) {
    ++calls;
    return 1u;
  });
  ASSERT_TRUE(server.has_value());
  const auto path = dir_ / "id-siw.sock";
  struct outcome {
    std::optional<std::uint32_t> while_full;
    bool served_after = false;
  };
  const outcome seen = while_serving<outcome>([&] {
    // Connections that say nothing hold their places until they stall out.
    std::vector<int> idle;
    // Two hundred silent connections, enough to take every place the server serves at once.
    for (int i = 0; i < 200; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      // A full backlog refuses for a moment: try again.
      for (int tries = 0; tries < 200; ++tries) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        std::this_thread::sleep_for(5ms);
      }
      idle.push_back(fd);
    }
    outcome result;
    // Sent while the places are full, this framed request must get no answer.
    result.while_full = raw_request(path, frame(1543, "late"));
    for (const int fd : idle) close(fd);
    // The server notices the closed ones as it gets to them.
    for (int tries = 0; tries < 100 && !result.served_after; ++tries) {
      result.served_after = send_once(id_endpoint, 1543, "again").has_value();
      if (!result.served_after) std::this_thread::sleep_for(50ms);
    }
    return result;
  });
  EXPECT_FALSE(seen.while_full.has_value()) << "refused while the places are taken";
  EXPECT_TRUE(seen.served_after);
  // Only the later request reached the receiver, and the one sent while full never did.
  EXPECT_EQ(calls, 1);
}

TEST_F(InstanceTest, RequestsBeyondThePayloadCapAreDroppedWithoutReadingThem) {
  std::vector<std::size_t> sizes;
  auto server = start_handoff_server(id_endpoint, [&](std::uint32_t, std::string_view payload) {
    sizes.push_back(payload.size());
    return 1u;
  });
  ASSERT_TRUE(server.has_value());
  // 4 << 20 is 4,194,304 bytes, the largest payload expected to be accepted.
  constexpr std::size_t cap = 4u << 20;
  const auto path = dir_ / "id-siw.sock";

  // The most a request may hold is served.
  auto at_cap = while_serving<result<std::uint32_t>>(
      [&] { return send_once(id_endpoint, 1543, std::string(cap, 'a')); });
  EXPECT_TRUE(at_cap.has_value()) << at_cap.error().message;
  // One more byte is refused by the sender before it sends anything ...
  EXPECT_FALSE(send_once(id_endpoint, 1543, std::string(cap + 1, 'a')).has_value());
  // ... and by the server as soon as the header says so: it closes without
  // waiting for a payload that never comes.
  std::string header = frame(1543, "");
  const auto too_long = static_cast<std::uint32_t>(cap + 1);
  // The length field is overwritten to cap + 1, and no payload follows it.
  std::memcpy(header.data() + 4, &too_long, 4);
  const auto start = std::chrono::steady_clock::now();
  const auto answer =
      while_serving<std::optional<std::uint32_t>>([&] { return raw_request(path, header); });
  EXPECT_FALSE(answer.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // not the 10 s of a stalled peer
  // Exactly one payload, the cap-sized one, reached the receiver.
  EXPECT_EQ(sizes, std::vector<std::size_t>{cap});
}

// With no descriptor left, accept() fails while the connection stays queued
// and the listener readable; the loop must not spin on it, and serving goes
// on once descriptors are free again.
TEST_F(InstanceTest, RunningOutOfDescriptorsDoesNotSpinTheLoop) {
  int calls = 0;
  auto server = start_handoff_server(id_endpoint, [&](std::uint32_t, std::string_view) {
    ++calls;
    return 1u;
  });
  ASSERT_TRUE(server.has_value());
  // Drains pending events so that the count below starts from an idle loop.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }

  // Made before the limit is lowered, so it already holds a descriptor.
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  // The new soft limit is 16 above the client's number; dup then fills the lowest free slots until
  // it fails, leaving the server none for accept.
  tight.rlim_cur = static_cast<rlim_t>(client) + 16;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> filler;
  for (int fd; (fd = dup(client)) >= 0;) filler.push_back(fd);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir_ / "id-siw.sock").c_str());
  // connect needs no new descriptor here; the connection waits in the listener's queue.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = frame(1543, "x");
  ASSERT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));

  // Counts the iterations that dispatched something during one second; a listener that wakes the
  // loop each time would reach thousands.
  int dispatches = 0;
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < until) {
    if (g_main_context_iteration(nullptr, FALSE))
      ++dispatches;
    else
      std::this_thread::sleep_for(1ms);
  }

  for (const int fd : filler) close(fd);
  // Freeing the fillers first and then restoring the old limit lets accept succeed again.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_LT(dispatches, 50) << "the loop kept waking up for the listener";
  EXPECT_EQ(calls, 0);

  std::uint32_t answer = 0;
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  // Once descriptors are free, the queued connection is accepted and served without a new connect.
  while (calls == 0 && std::chrono::steady_clock::now() < give_up)
    g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
  EXPECT_EQ(calls, 1);
  // The receiver's answer of 1 arrives on the connection that was queued.
  EXPECT_EQ(recv(client, &answer, sizeof answer, MSG_WAITALL), 4);
  EXPECT_EQ(answer, 1u);
  close(client);
}

}  // namespace
}  // namespace vandrel::platform
