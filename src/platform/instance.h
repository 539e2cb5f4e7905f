// One running instance per user: a named lock and a hand-off endpoint through
// which a later launch passes a message to the running instance.
//
// Stands in for the Windows named mutex (the lock), the hidden hand-off window
// found by class and window name (the endpoint) and WM_COPYDATA sent with
// SendMessageTimeout (the message). A backend whose system has none of these
// maps the names to objects of its own that only the user can reach (the Unix
// backend: files in the user's private runtime folder). Names are UTF-8. On
// every system:
// - The lock is held until it is released or the process ends, however it
//   ends. Child processes do not inherit it.
// - The endpoint is served on the UI thread's event loop. A message carries a
//   kind (dwData) and a payload of at most 4 MiB; the receiver runs on the UI
//   thread and its answer goes back to the sender, who waits for it. Only
//   processes of the same user are served; a message from anyone else is
//   dropped unread. A few senders are served at once and the rest refused, so
//   that no number of peers can hold up the UI thread or exhaust its memory.
// - A sender talks only to an endpoint of its own user: another user's
//   process serving the name counts as no endpoint at all.
// - An endpoint left behind by a process that was killed is replaced by the
//   next server of the same name: whoever holds the lock owns the name.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vandrel::platform {

class named_lock {
 public:
  struct impl;
  explicit named_lock(std::unique_ptr<impl> state);
  named_lock(named_lock&&) noexcept;
  named_lock& operator=(named_lock&&) noexcept;
  ~named_lock();  // releases the lock, then closes it

 private:
  std::unique_ptr<impl> state_;
};

struct lock_attempt {
  enum class outcome {
    acquired,      // this process holds the lock now
    already_held,  // another holder has it (the mutex "already exists")
    failed         // the lock could not be made at all
  };
  outcome state = outcome::failed;
  std::optional<named_lock> lock;  // set when acquired
  std::string failure;             // set when failed
};

// Tries once, without waiting.
lock_attempt create_named_lock(std::string_view name);

// The two names by which a later launch finds the endpoint: on Windows the
// class and the title of the hidden window that receives the messages. A
// backend that needs one name only takes the window name (the Unix backend
// serves the socket <runtime folder>/<window_name>.sock).
struct handoff_endpoint {
  std::string window_class;  // "<id>-sic"
  std::string window_name;   // "<id>-siw"
};

// The receiver of the hand-off messages: given the kind and the payload bytes,
// returns the answer for the sender.
using handoff_receiver = std::function<std::uint32_t(std::uint32_t kind, std::string_view payload)>;

class handoff_server {
 public:
  struct impl;
  explicit handoff_server(std::unique_ptr<impl> state);
  handoff_server(handoff_server&&) noexcept;
  handoff_server& operator=(handoff_server&&) noexcept;
  ~handoff_server();  // stops serving and removes the endpoint

 private:
  std::unique_ptr<impl> state_;
};

// Starts serving the endpoint on the default event loop, replacing a leftover
// endpoint of those names. Call it while holding the matching lock.
result<handoff_server> start_handoff_server(const handoff_endpoint& endpoint,
                                            handoff_receiver receiver);

// A connection to a running endpoint, ready for one message.
class handoff_connection {
 public:
  struct impl;
  explicit handoff_connection(std::unique_ptr<impl> state);
  handoff_connection(handoff_connection&&) noexcept;
  handoff_connection& operator=(handoff_connection&&) noexcept;
  ~handoff_connection();

 private:
  friend result<std::uint32_t> send_handoff(handoff_connection connection, std::uint32_t kind,
                                            std::string_view payload,
                                            std::chrono::milliseconds timeout);
  std::unique_ptr<impl> state_;
};

// Looks the endpoint up once: nothing when no server of those names is
// listening, or when the one listening belongs to another user.
std::optional<handoff_connection> find_handoff_server(const handoff_endpoint& endpoint);

// Sends one message and waits for the answer, for `timeout` in all.
result<std::uint32_t> send_handoff(handoff_connection connection, std::uint32_t kind,
                                   std::string_view payload, std::chrono::milliseconds timeout);

}  // namespace vandrel::platform
