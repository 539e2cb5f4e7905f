// Named lock and hand-off endpoint on Linux. Stand-ins for the Windows named
// mutex, the hidden hand-off window and WM_COPYDATA:
//
// - Lock "<name>": flock(LOCK_EX | LOCK_NB) on the file <runtime_dir>/<name>.
//   A lock is held by an open file description, so the kernel drops it when the
//   process ends, however it ends; the descriptor is close-on-exec so that
//   child processes (the web engine's among them) never keep it alive. The
//   file itself stays: removing a lock file would let two processes lock two
//   different files of the same name.
// - Endpoint (class, window name): a Unix stream socket bound to
//   <runtime_dir>/<window name>.sock; the class has no counterpart here.
//   A path in the user's private runtime folder (rather than an abstract name,
//   which any user could take first) keeps the name the user's own. A socket
//   file left by a killed server makes connect() fail with ECONNREFUSED, which
//   reads as "not found"; the next lock holder unlinks it and binds afresh.
// - Finding the endpoint is one non-blocking connect(); a missing file, a
//   refused connection or a full backlog are all "not found".
// - The sender talks only to a server of its own user: a listener whose
//   credentials (SO_PEERCRED) name another uid counts as not found, and
//   nothing is sent to it.
// - The server runs on the default GLib main context (the UI thread's loop). It
//   serves only peers whose effective uid (SO_PEERCRED) is its own; others are
//   closed without a read. A peer that stalls is dropped after 10 s, the time
//   after which a sender gives up in any case.
// - What a peer can cost the UI thread is bounded: at most `max_peers`
//   connections are served at once (further ones are closed as soon as they are
//   accepted), a request holds at most `max_payload` bytes, one wake-up
//   accepts at most `accepts_per_wakeup` connections, and when the process is
//   out of descriptors the listener is left alone for a moment instead of
//   being polled again at once (it would stay readable).
//
// Framing, all integers unsigned 32-bit little-endian:
//   request: kind (dwData), length, then `length` payload bytes
//   answer:  one integer, the receiver's result
// The server answers each connection once and closes it; bytes after the
// request are not read.
#include "platform/instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/callback_guard.h"
#include "platform/linux/runtime_dir.h"
#include "platform/linux/unique_fd.h"

namespace vandrel::platform {
namespace {

constexpr std::size_t header_size = 8;
// A working folder (at most 4 KiB) and a command line (at most 2 MiB with
// the default 8 MiB stack limit, environment included) fit twice over.
constexpr std::uint32_t max_payload = 4u << 20;
constexpr std::size_t max_peers = 4;
constexpr int accepts_per_wakeup = 32;
constexpr guint stalled_peer_ms = 10'000;
constexpr guint out_of_descriptors_pause_ms = 250;
// Requests are read one step below the default priority, at which the window
// system's events are dispatched, one per loop iteration: what the user did
// before a request came (a close request, say) is handled before it, not after.
constexpr gint peer_priority = G_PRIORITY_DEFAULT + 1;

std::string system_error(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// <runtime_dir>/<name><suffix>; the name must be a plain file name.
result<std::filesystem::path> object_path(std::string_view name, std::string_view suffix) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return fail("not a valid object name: " + std::string(name));
  auto dir = runtime_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / (std::string(name) + std::string(suffix));
}

result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof(address.sun_path)) return fail("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t get_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

// --- lock --------------------------------------------------------------------

struct named_lock::impl {
  unique_fd file;
  ~impl() {
    if (file.get() >= 0) flock(file.get(), LOCK_UN);
  }
};

named_lock::named_lock(std::unique_ptr<impl> state) : state_(std::move(state)) {}
named_lock::named_lock(named_lock&&) noexcept = default;
named_lock& named_lock::operator=(named_lock&&) noexcept = default;
named_lock::~named_lock() = default;

lock_attempt create_named_lock(std::string_view name) {
  lock_attempt attempt;
  auto path = object_path(name, "");
  if (!path) {
    attempt.failure = path.error().message;
    return attempt;
  }
  // A symbolic link at the path is refused (O_NOFOLLOW), and so is anything
  // but a regular file, without waiting on a FIFO.
  unique_fd file(
      ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (file.get() < 0) {
    attempt.failure = system_error("cannot open " + path->string());
    return attempt;
  }
  if (struct stat info{}; fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    attempt.failure = "cannot lock " + path->string() + ": not a regular file";
    return attempt;
  }
  while (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      attempt.state = lock_attempt::outcome::already_held;
    } else {
      attempt.failure = system_error("cannot lock " + path->string());
    }
    return attempt;
  }
  auto state = std::make_unique<named_lock::impl>();
  state->file = std::move(file);
  attempt.state = lock_attempt::outcome::acquired;
  attempt.lock.emplace(std::move(state));
  return attempt;
}

// --- server ------------------------------------------------------------------

namespace {

struct peer {
  handoff_server::impl* server = nullptr;  // the owner of this record
  unique_fd socket;
  std::string received;
  guint read_source = 0;
  guint stall_source = 0;

  ~peer() {
    if (read_source != 0) g_source_remove(read_source);
    if (stall_source != 0) g_source_remove(stall_source);
  }
};

}  // namespace

struct handoff_server::impl {
  handoff_receiver receiver;
  unique_fd listener;
  std::filesystem::path path;
  dev_t bound_device = 0;
  ino_t bound_inode = 0;
  guint accept_source = 0;
  guint resume_source = 0;  // set while accepting pauses for lack of descriptors
  std::map<int, std::unique_ptr<peer>> peers;

  ~impl() {
    peers.clear();
    if (accept_source != 0) g_source_remove(accept_source);
    if (resume_source != 0) g_source_remove(resume_source);
    listener.reset();
    // Remove the socket file only while it is still ours: after the lock is
    // released a new instance may already have bound its own under the name.
    struct stat now {};
    if (lstat(path.c_str(), &now) == 0 && now.st_dev == bound_device && now.st_ino == bound_inode)
      ::unlink(path.c_str());
  }

  std::unique_ptr<peer> take(int fd) {
    auto found = peers.find(fd);
    if (found == peers.end()) return nullptr;
    auto taken = std::move(found->second);
    peers.erase(found);
    return taken;
  }
};

namespace {

gboolean on_peer_stalled(gpointer raw) {
  auto* connection = static_cast<peer*>(raw);
  connection->stall_source = 0;
  connection->server->take(connection->socket.get());
  return G_SOURCE_REMOVE;
}

// The bytes the request still lacks: the header first, then its payload.
std::size_t still_missing(std::string_view received) {
  if (received.size() < header_size) return header_size - received.size();
  return header_size + get_u32(received.substr(4)) - received.size();
}

// Reads what has arrived, never past the request; once it is complete, runs
// the receiver and answers.
gboolean on_peer_readable(gint fd, GIOCondition, gpointer raw) {
  auto* connection = static_cast<peer*>(raw);
  auto& server = *connection->server;
  std::string& received = connection->received;
  const auto drop = [&] {
    connection->read_source = 0;
    server.take(fd);
    return G_SOURCE_REMOVE;
  };
  while (const std::size_t missing = still_missing(received)) {
    const bool had_header = received.size() >= header_size;
    const std::size_t at = received.size();
    const std::size_t wanted = std::min<std::size_t>(missing, 64 * 1024);
    received.resize(at + wanted);
    const ssize_t got = ::recv(fd, received.data() + at, wanted, 0);
    received.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got > 0) {
      if (!had_header && received.size() >= header_size) {
        const std::uint32_t length = get_u32(std::string_view(received).substr(4));
        if (length > max_payload) return drop();
        received.reserve(header_size + length);
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    return drop();  // the stream ended before the request did, or failed
  }

  // Complete. The record leaves the server first, so that the receiver may
  // even stop the server without pulling the ground from under this call.
  connection->read_source = 0;
  std::unique_ptr<peer> done = server.take(fd);
  const handoff_receiver receiver = server.receiver;
  const std::string_view request = done->received;
  // A receiver that throws leaves the sender without an answer.
  const std::optional<std::uint32_t> code = guarded(
      "a second launch's hand-off",
      [&]() -> std::optional<std::uint32_t> {
        return receiver(get_u32(request), request.substr(header_size));
      },
      std::nullopt);
  if (!code) return G_SOURCE_REMOVE;
  std::string answer;
  put_u32(answer, *code);
  // Four bytes fit in a fresh socket's buffer: no wait needed.
  (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  return G_SOURCE_REMOVE;
}

gboolean on_incoming(gint fd, GIOCondition, gpointer raw);

gboolean resume_accepting(gpointer raw) {
  auto& server = *static_cast<handoff_server::impl*>(raw);
  server.resume_source = 0;
  server.accept_source = g_unix_fd_add(server.listener.get(), G_IO_IN, on_incoming, &server);
  return G_SOURCE_REMOVE;
}

gboolean accept_peers(gint fd, gpointer raw) {
  auto& server = *static_cast<handoff_server::impl*>(raw);
  for (int accepted_now = 0; accepted_now < accepts_per_wakeup; ++accepted_now) {
    unique_fd accepted(::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (accepted.get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return G_SOURCE_CONTINUE;
      // Out of descriptors (or memory): the connection stays queued and the
      // listener readable, so polling it again at once would spin. Pause.
      server.accept_source = 0;
      server.resume_source = g_timeout_add(out_of_descriptors_pause_ms, resume_accepting, &server);
      return G_SOURCE_REMOVE;
    }
    if (server.peers.size() >= max_peers) continue;  // refused: closed unread
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(accepted.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != geteuid())
      continue;  // not one of ours: closed unread

    auto connection = std::make_unique<peer>();
    connection->server = &server;
    connection->socket = std::move(accepted);
    const int socket = connection->socket.get();
    connection->read_source = g_unix_fd_add_full(
        peer_priority, socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        on_peer_readable, connection.get(), nullptr);
    connection->stall_source = g_timeout_add(stalled_peer_ms, on_peer_stalled, connection.get());
    server.peers[socket] = std::move(connection);
  }
  return G_SOURCE_CONTINUE;  // more may wait: the next wake-up takes them
}

gboolean on_incoming(gint fd, GIOCondition, gpointer raw) {
  return guarded(
      "a second launch's connection", [&] { return accept_peers(fd, raw); }, G_SOURCE_CONTINUE);
}

}  // namespace

handoff_server::handoff_server(std::unique_ptr<impl> state) : state_(std::move(state)) {}
handoff_server::handoff_server(handoff_server&&) noexcept = default;
handoff_server& handoff_server::operator=(handoff_server&&) noexcept = default;
handoff_server::~handoff_server() = default;

result<handoff_server> start_handoff_server(const handoff_endpoint& endpoint,
                                            handoff_receiver receiver) {
  auto path = object_path(endpoint.window_name, ".sock");
  if (!path) return std::unexpected(path.error());
  auto address = socket_address(*path);
  if (!address) return std::unexpected(address.error());

  unique_fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return fail(system_error("cannot create a socket"));
  // A leftover of an earlier holder of the lock.
  if (::unlink(path->c_str()) != 0 && errno != ENOENT)
    return fail(system_error("cannot remove " + path->string()));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return fail(system_error("cannot bind " + path->string()));
  struct stat bound {};
  if (lstat(path->c_str(), &bound) != 0) return fail(system_error("cannot stat " + path->string()));
  if (::listen(listener.get(), 16) != 0) {
    ::unlink(path->c_str());
    return fail(system_error("cannot listen on " + path->string()));
  }

  auto state = std::make_unique<handoff_server::impl>();
  state->receiver = std::move(receiver);
  state->listener = std::move(listener);
  state->path = std::move(*path);
  state->bound_device = bound.st_dev;
  state->bound_inode = bound.st_ino;
  state->accept_source = g_unix_fd_add(state->listener.get(), G_IO_IN, on_incoming, state.get());
  return handoff_server(std::move(state));
}

// --- sender ------------------------------------------------------------------

struct handoff_connection::impl {
  unique_fd socket;
};

handoff_connection::handoff_connection(std::unique_ptr<impl> state) : state_(std::move(state)) {}
handoff_connection::handoff_connection(handoff_connection&&) noexcept = default;
handoff_connection& handoff_connection::operator=(handoff_connection&&) noexcept = default;
handoff_connection::~handoff_connection() = default;

std::optional<handoff_connection> find_handoff_server(const handoff_endpoint& endpoint) {
  auto path = object_path(endpoint.window_name, ".sock");
  if (!path) return std::nullopt;
  auto address = socket_address(*path);
  if (!address) return std::nullopt;
  unique_fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return std::nullopt;
  int connected;
  do {
    connected =
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) return std::nullopt;
  // Another user's process listening under the name (possible where others
  // may write to the folder) is not ours to tell anything.
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      credentials.uid != geteuid())
    return std::nullopt;
  auto state = std::make_unique<handoff_connection::impl>();
  state->socket = std::move(socket);
  return handoff_connection(std::move(state));
}

namespace {

using steady = std::chrono::steady_clock;

// Waits for `events` until the deadline: true when they came.
bool wait_for(int fd, short events, steady::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

result<std::uint32_t> send_handoff(handoff_connection connection, std::uint32_t kind,
                                   std::string_view payload, std::chrono::milliseconds timeout) {
  if (payload.size() > max_payload) return fail("the message is too long");
  const int fd = connection.state_->socket.get();
  const auto deadline = steady::now() + timeout;

  std::string frame;
  frame.reserve(header_size + payload.size());
  put_u32(frame, kind);
  put_u32(frame, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);

  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t done = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (done >= 0) {
      sent += static_cast<std::size_t>(done);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(system_error("cannot send"));
    if (!wait_for(fd, POLLOUT, deadline)) return fail("timed out while sending");
  }

  std::string answer;
  while (answer.size() < 4) {
    char bytes[4];
    const ssize_t got = ::recv(fd, bytes, 4 - answer.size(), 0);
    if (got > 0) {
      answer.append(bytes, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) return fail("the receiver closed the connection without an answer");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(system_error("cannot receive"));
    if (!wait_for(fd, POLLIN, deadline)) return fail("timed out waiting for the answer");
  }
  return get_u32(answer);
}

}  // namespace vandrel::platform
