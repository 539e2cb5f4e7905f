// A scripted HTTP server on a loopback address for the probe's tests. It
// serves connections one after another on its own thread, records every
// request head it reads, and stops when it is destroyed or after a fixed
// lifetime, whichever comes first.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

using namespace std::chrono_literals;

class local_http_server;

// One accepted connection, valid only during the handler call, because the server closes fd_ as
// soon as the handler returns.
class server_connection {
 public:
  server_connection(local_http_server& server, int fd, int index)
      : server_(server), fd_(fd), index_(index) {}
  int index() const { return index_; }  // 0 for the first connection
  // Reads up to the end of the request head (bounded wait) and records it.
  inline std::string read_head();
  void send(std::string_view bytes) const {
    // Loops because send may write only part of the bytes, and stops quietly on error or a closed
    // peer; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  // Keeps the connection open without a word until the server stops or `limit` passes.
  inline void stay_silent(std::chrono::milliseconds limit) const;
  inline void pause(std::chrono::milliseconds time) const { stay_silent(time); }

 private:
  local_http_server& server_;
  int fd_;
  int index_;
};

class local_http_server {
 public:
  using handler = std::function<void(server_connection&)>;

  // Port 0 lets the kernel pick a free port, which getsockname reads back. If bind or listen
  // fails, no thread is started and listening() reports false.
  explicit local_http_server(handler answer, const std::string& address = "127.0.0.1", int port = 0,
                             std::chrono::seconds lifetime = 30s)
      : answer_(std::move(answer)), address_(address) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(listener_, 16) != 0) {
      ::close(listener_);
      listener_ = -1;
      return;
    }
    socklen_t length = sizeof where;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
    // The deadline is fixed here, so the thread ends after lifetime even if the test never
    // destroys the server.
    const auto until = std::chrono::steady_clock::now() + lifetime;
    thread_ = std::thread([this, until] { serve(until); });
  }
  local_http_server(const local_http_server&) = delete;
  local_http_server& operator=(const local_http_server&) = delete;
  // stopping_ is set before the join, so serve, read_head and stay_silent leave their loops within
  // one poll or sleep interval. The listener is closed only once the thread can no longer use it.
  ~local_http_server() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }

  bool listening() const { return listener_ >= 0; }
  int port() const { return port_; }
  std::string authority() const { return address_ + ":" + std::to_string(port_); }
  std::string origin() const { return "http://" + authority(); }
  bool stopping() const { return stopping_; }

  // Returns a copy under the lock, because the server thread may append at the same time.
  std::vector<std::string> requests() const {
    std::lock_guard guard(lock_);
    return requests_;
  }
  int connections() const { return connections_; }

  void record(std::string head) {
    std::lock_guard guard(lock_);
    requests_.push_back(std::move(head));
  }

 private:
  // Connections are served one at a time: the next accept waits until the handler returns. The 20
  // ms poll lets the loop notice stopping_ and the deadline.
  void serve(std::chrono::steady_clock::time_point until) {
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
      pollfd watch{listener_, POLLIN, 0};
      if (::poll(&watch, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // The post-increment gives the index before counting, so the first connection gets 0.
      server_connection connection(*this, fd, connections_++);
      answer_(connection);
      ::close(fd);
    }
  }

  handler answer_;
  std::string address_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// Ends at the blank line after the head, after 5 s, on stop, or when the peer closes or fails.
// Whatever was read, even empty or partial, is recorded, and bytes past the head that came in the
// same recv stay in the string.
std::string server_connection::read_head() {
  std::string head;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until &&
         !server_.stopping()) {
    pollfd watch{fd_, POLLIN, 0};
    if (::poll(&watch, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  server_.record(head);
  return head;
}

void server_connection::stay_silent(std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!server_.stopping() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
}

// A complete answer without a body.
inline std::string answer_head(int status, std::string_view headers = "") {
  // Each header in headers must already end in \r\n, because it is pasted in as is before
  // Content-Length.
  return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n" + std::string(headers) +
         "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

// The request target of a request head ("/path?query").
inline std::string request_target(std::string_view head) {
  // For "GET /a?b HTTP/1.1", start is 3 and end is 8, giving "/a?b"; a head without two spaces
  // gives an empty string.
  const std::size_t start = head.find(' ');
  const std::size_t end = head.find(' ', start + 1);
  if (start == std::string_view::npos || end == std::string_view::npos) return {};
  return std::string(head.substr(start + 1, end - start - 1));
}

inline bool has_header(std::string_view head, std::string_view name) {
  // Case-sensitive, and it matches only a name at the start of a header line, never the request
  // line.
  return head.find("\r\n" + std::string(name) + ":") != std::string_view::npos;
}

// A port on which nothing listens: bound once, then released.
inline int refused_port() {
  // Binding to port 0 makes the kernel choose a free port; once the socket closes, nothing listens
  // there.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
  socklen_t length = sizeof where;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
  ::close(fd);
  return ntohs(where.sin_port);
}

// A loopback port whose connects are never answered: a listener that never
// accepts, its backlog filled, so that the kernel drops further SYNs.
class black_hole {
 public:
  // Listens with backlog 0 and never accepts. Four non-blocking connects fill the queue, and the
  // 100 ms sleep lets them settle before a test connects.
  black_hole() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where);
    ::listen(listener_, 0);
    socklen_t length = sizeof where;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int fill = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ::connect(fill, reinterpret_cast<sockaddr*>(&where), sizeof where);
      fillers_.push_back(fill);
    }
    std::this_thread::sleep_for(100ms);
  }
  black_hole(const black_hole&) = delete;
  black_hole& operator=(const black_hole&) = delete;
  ~black_hole() {
    for (const int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace test_support
