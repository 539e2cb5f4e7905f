// The single-instance objects on Windows: the named mutex and the hidden
// hand-off window with its copy-data message, served by this thread's
// message loop while another thread sends.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/instance.h"
#include "platform/random.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

std::string unique_id() {
  std::string id = "example.vandrel.test-";
  const std::string bytes = random_bytes(6).value();
  for (unsigned char b : bytes) id += "0123456789abcdef"[b & 15];
  return id;
}

// Runs this thread's messages until `done` is set.
void pump_until(const std::atomic<bool>& done) {
  while (!done) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

TEST(NamedMutex, IsHeldByItsCreatorUntilReleased) {
  const std::string name = unique_id() + "-sim";
  lock_attempt first = create_named_lock(name);
  ASSERT_EQ(first.state, lock_attempt::outcome::acquired) << first.failure;
  EXPECT_EQ(create_named_lock(name).state, lock_attempt::outcome::already_held);
  first.lock.reset();
  lock_attempt again = create_named_lock(name);
  EXPECT_EQ(again.state, lock_attempt::outcome::acquired);
  // A name the system refuses is a failure, not "held".
  EXPECT_EQ(create_named_lock("bad\\name\\" + name).state, lock_attempt::outcome::failed);
}

TEST(HandoffWindow, IsTheHiddenWindowOfTheGivenClassNameAndStyles) {
  const std::string id = unique_id();
  auto server = start_handoff_server({id + "-sic", id + "-siw"},
                                     [](std::uint32_t, std::string_view) { return 1u; });
  ASSERT_TRUE(server) << server.error().message;
  const HWND window = FindWindowW(to_wide(id + "-sic").c_str(), to_wide(id + "-siw").c_str());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), 0x080800A0u);
  // The system adds WS_CLIPSIBLINGS to every top-level window.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & ~WS_CLIPSIBLINGS,
            0x90000000u);
}

TEST(HandoffWindow, TakesTheMessageOnItsThreadAndAnswersTheSender) {
  const std::string id = unique_id();
  const handoff_endpoint endpoint{id + "-sic", id + "-siw"};
  const DWORD loop_thread = GetCurrentThreadId();
  struct received_message {
    std::uint32_t kind = 0;
    std::string payload;
    DWORD thread = 0;
  };
  std::vector<received_message> received;
  auto server = start_handoff_server(endpoint, [&](std::uint32_t kind, std::string_view payload) {
    received.push_back({kind, std::string(payload), GetCurrentThreadId()});
    return kind == 7 ? 42u : 1u;
  });
  ASSERT_TRUE(server) << server.error().message;

  const std::string payload("C:\\w\0C:\\app.exe\0\xc3\xbc", 19);
  std::atomic<bool> done{false};
  std::vector<result<std::uint32_t>> answers;
  std::thread sender([&] {
    for (auto [kind, bytes] : {std::pair{1543u, payload}, std::pair{7u, std::string()},
                               std::pair{1542u, std::string("a|b")}}) {
      auto found = find_handoff_server(endpoint);
      if (!found) {
        answers.push_back(fail("not found"));
        continue;
      }
      answers.push_back(send_handoff(std::move(*found), kind, bytes, std::chrono::seconds(10)));
    }
    done = true;
  });
  pump_until(done);
  sender.join();

  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].value_or(0), 1u);
  EXPECT_EQ(answers[1].value_or(0), 42u);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].kind, 1543u);
  EXPECT_EQ(received[0].payload, payload);
  EXPECT_EQ(received[0].thread, loop_thread);
  EXPECT_EQ(received[1].payload, "");
  EXPECT_EQ(received[2].kind, 1542u);
}

TEST(HandoffWindow, IsNotFoundWithoutServerAndASilentLoopTimesOut) {
  const std::string id = unique_id();
  const handoff_endpoint endpoint{id + "-sic", id + "-siw"};
  EXPECT_FALSE(find_handoff_server(endpoint));
  {
    auto server =
        start_handoff_server(endpoint, [](std::uint32_t, std::string_view) { return 1u; });
    ASSERT_TRUE(server);
    // This thread does not pump: the sender gives up after its time.
    result<std::uint32_t> answer = fail("not sent");
    std::thread sender([&] {
      if (auto found = find_handoff_server(endpoint))
        answer = send_handoff(std::move(*found), 1543, "x", std::chrono::milliseconds(300));
    });
    sender.join();
    EXPECT_FALSE(answer);
    std::atomic<bool> drained{false};
    std::thread([&] {
      Sleep(100);
      drained = true;
    }).detach();
    pump_until(drained);  // the late message is handled and answered to nobody
  }
  // Gone with its server: the next one of the name is found afresh.
  EXPECT_FALSE(find_handoff_server(endpoint));
}

}  // namespace
}  // namespace vandrel::platform
