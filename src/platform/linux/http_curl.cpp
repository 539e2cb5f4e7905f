// One HTTP request hop on libcurl. Stands in for the blocking HTTP client of
// the Windows build with its connect and per-read time-outs.
//
// curl's connect time-out would also bound the TLS handshake, and curl has no
// per-read time-out, so: the connection is opened here (system resolver, the
// deadline fixed before the lookup, addresses in resolver order) and handed to
// curl as an already connected socket; curl's multi interface is then driven
// with a short poll, and the hop fails once the socket's count of received
// bytes (TCP_INFO) has stood still for the read time-out. The transfer is
// aborted as soon as the response head is complete: the body is never read.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <glib.h>
#include <linux/tcp.h>  // struct tcp_info with tcpi_bytes_received
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/http.h"
#include "platform/linux/curl_url_handle.h"
#include "platform/linux/unique_fd.h"

namespace vandrel::platform {

namespace generated {
extern const unsigned char root_certificates_pem[];
extern const std::size_t root_certificates_pem_size;
}  // namespace generated

namespace {

using steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned parse_flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
// Bounds the TLS handshake only; the read watchdog is the real limit there.
constexpr long handshake_limit_ms = 24L * 60 * 60 * 1000;
constexpr milliseconds poll_slice{20};

status ensure_curl_initialised() {
  static std::once_flag once;
  static CURLcode outcome = CURLE_OK;
  std::call_once(once, [] { outcome = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (outcome != CURLE_OK) return fail(std::string("curl: ") + curl_easy_strerror(outcome));
  return {};
}

// Sets options one after another; the first that curl refuses fails the hop
// with curl's message, and the options after it are not tried.
class easy_options {
 public:
  explicit easy_options(CURL* easy) : easy_(easy) {}
  template <class Value>
  easy_options& set(CURLoption option, Value value) {
    if (refused_ == CURLE_OK) refused_ = curl_easy_setopt(easy_, option, value);
    return *this;
  }
  status outcome() const {
    if (refused_ == CURLE_OK) return {};
    return fail(std::string("the request cannot be set up: ") + curl_easy_strerror(refused_));
  }

 private:
  CURL* easy_;
  CURLcode refused_ = CURLE_OK;
};

struct slist_free {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using slist_ptr = std::unique_ptr<curl_slist, slist_free>;

struct addrinfo_free {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

result<curlu_ptr> curlu_from(const std::string& text) {
  curlu_ptr handle(curl_url());
  if (!handle) return fail("out of memory");
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), parse_flags);
      code != CURLUE_OK) {
    return fail(std::string("invalid URL: ") + curl_url_strerror(code));
  }
  return handle;
}

// What one hop needs to know about its address.
struct hop_target {
  std::string scheme;
  std::string host;         // as written in the address, brackets included
  std::string lookup_host;  // for the resolver: IPv6 brackets removed
  int port = 0;
  std::string host_header;
  std::optional<std::string> credentials;  // "user:password", decoded
  curlu_ptr request_url;                   // the address without user information
};

result<hop_target> describe(const url& address) {
  result<curlu_ptr> handle = curlu_from(address.href);
  if (!handle) return std::unexpected(handle.error());
  hop_target target;
  target.scheme = get_part(handle->get(), CURLUPART_SCHEME).value_or("");
  if (target.scheme != "http" && target.scheme != "https") {
    return fail("unsupported URL scheme \"" + target.scheme + "\"");
  }
  std::optional<std::string> host = get_part(handle->get(), CURLUPART_HOST);
  if (!host || host->empty()) return fail("URL has no host");
  target.host = *host;
  target.lookup_host = *host;
  if (target.lookup_host.size() >= 2 && target.lookup_host.front() == '[' &&
      target.lookup_host.back() == ']') {
    target.lookup_host = target.lookup_host.substr(1, target.lookup_host.size() - 2);
  }
  const int default_port = target.scheme == "https" ? 443 : 80;
  target.port = default_port;
  target.host_header = target.host;
  if (std::optional<std::string> port = get_part(handle->get(), CURLUPART_PORT)) {
    target.port = std::atoi(port->c_str());
    if (target.port != default_port) target.host_header += ":" + *port;
  }

  std::optional<std::string> user = get_part(handle->get(), CURLUPART_USER, CURLU_URLDECODE);
  std::optional<std::string> password =
      get_part(handle->get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  if (user || password) {
    target.credentials = user.value_or("") + ":" + password.value_or("");
    for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD}) {
      if (const CURLUcode code = curl_url_set(handle->get(), part, nullptr, 0); code != CURLUE_OK)
        return fail(std::string("invalid URL: ") + curl_url_strerror(code));
    }
  }
  target.request_url = *std::move(handle);
  return target;
}

struct open_connection {
  unique_fd socket;
  std::string address;  // numeric, for curl's resolve table
};

int remaining_ms(steady::time_point deadline, bool halve) {
  auto left = std::chrono::ceil<milliseconds>(deadline - steady::now()).count();
  if (halve) left = (left + 1) / 2;
  return static_cast<int>(std::max<long long>(left, 1));
}

// Waits until a non-blocking connect has finished or `timeout_ms` has passed.
// Returns the connect's error (0 on success), or ETIMEDOUT.
int finish_connect(int fd, int timeout_ms) {
  const steady::time_point until = steady::now() + milliseconds(timeout_ms);
  pollfd watch{fd, POLLOUT, 0};
  for (;;) {
    const int left = static_cast<int>(
        std::max<long long>(std::chrono::ceil<milliseconds>(until - steady::now()).count(), 0));
    const int ready = ::poll(&watch, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return errno;
    return failure;
  }
}

result<open_connection> connect_within(const hop_target& target, steady::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(target.port);
  // The lookup runs to its end; its time counts against the deadline.
  const int lookup = ::getaddrinfo(target.lookup_host.c_str(), port.c_str(), &hints, &found);
  if (lookup != 0) {
    return fail("name lookup of " + target.lookup_host + " failed: " + gai_strerror(lookup));
  }
  const std::unique_ptr<addrinfo, addrinfo_free> addresses(found);
  int count = 0;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) ++count;

  int last_error = ETIMEDOUT;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    if (steady::now() >= deadline) break;
    const int budget = remaining_ms(deadline, count > 1);
    unique_fd socket(
        ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol));
    if (socket.get() < 0) {
      last_error = errno;
      continue;
    }
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int outcome = 0;
    if (::connect(socket.get(), at->ai_addr, at->ai_addrlen) != 0) {
      outcome = errno == EINPROGRESS ? finish_connect(socket.get(), budget) : errno;
    }
    if (outcome != 0) {
      last_error = outcome;
      continue;
    }
    char numeric[NI_MAXHOST] = {};
    ::getnameinfo(at->ai_addr, at->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST);
    return open_connection{std::move(socket), numeric};
  }
  if (steady::now() >= deadline || last_error == ETIMEDOUT) {
    return fail("connection to " + target.host_header + " timed out");
  }
  return fail("connection to " + target.host_header + " failed: " + std::strerror(last_error));
}

bool is_ip_literal(const std::string& host) {
  in6_addr v6;
  in_addr v4;
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 ||
         ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

// Bytes that have arrived on the connection so far, TLS records included.
std::optional<std::uint64_t> received_bytes(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
    return std::nullopt;
  }
  return info.tcpi_bytes_received;
}

std::string base64(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

std::string_view trim_header_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

struct hop_state {
  CURL* easy = nullptr;
  unique_fd connection;
  bool head_complete = false;
  http_response_head head;
};

curl_socket_t hand_over_socket(void* data, curlsocktype, curl_sockaddr*) {
  auto& state = *static_cast<hop_state*>(data);
  const int fd = state.connection.release();
  return fd >= 0 ? fd : CURL_SOCKET_BAD;
}

int already_connected(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<hop_state*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (state.head_complete) return 0;
  if (line.starts_with("HTTP/")) {
    state.head.location.reset();
    return length;
  }
  if (trim_header_space(line).empty()) {
    long status = 0;
    if (curl_easy_getinfo(state.easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
    // An interim answer (100 Continue, 102 Processing, 103 Early Hints, any 1xx
    // but 101) comes before the real one, which curl goes on to read. 101
    // without an upgrade request is an answer like any other status.
    if (status >= 100 && status < 200 && status != 101) return length;
    // The first final head is the answer; stopping here leaves the body unread.
    state.head.status = static_cast<int>(status);
    state.head_complete = true;
    return 0;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && !state.head.location &&
      equals_ignoring_case(trim_header_space(line.substr(0, colon)), "location")) {
    state.head.location = std::string(trim_header_space(line.substr(colon + 1)));
  }
  return length;
}

std::size_t refuse_body(char*, std::size_t, std::size_t, void*) { return 0; }

// With CURLOPT_NOSIGNAL curl leaves SIGPIPE alone, and a TLS write to a
// closed connection could end the process. The signal is blocked for this
// thread only while the hop runs, and one that came meanwhile is dropped.
class sigpipe_blocked {
 public:
  sigpipe_blocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  sigpipe_blocked(const sigpipe_blocked&) = delete;
  sigpipe_blocked& operator=(const sigpipe_blocked&) = delete;
  ~sigpipe_blocked() {
    if (sigismember(&previous_, SIGPIPE) == 1) return;
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t pipe_;
  sigset_t previous_;
};

struct easy_free {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct multi_free {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

std::string http_user_agent() {
  return std::string("curl/") + curl_version_info(CURLVERSION_NOW)->version;
}

result<url> resolve_location(const url& base, std::string_view location) {
  if (location.find('\0') != std::string_view::npos) return fail("location holds a NUL byte");
  result<curlu_ptr> handle = curlu_from(base.href);
  if (!handle) return std::unexpected(handle.error());
  const std::string reference(location);
  if (const CURLUcode code =
          curl_url_set(handle->get(), CURLUPART_URL, reference.c_str(), parse_flags);
      code != CURLUE_OK) {
    return fail(std::string("location cannot be resolved: ") + curl_url_strerror(code));
  }
  std::optional<std::string> resolved = get_part(handle->get(), CURLUPART_URL);
  if (!resolved) return fail("location cannot be resolved");
  return parse_url(*resolved);
}

result<http_response_head> http_get_hop(const url& address, http_timeouts timeouts) {
  if (status ready = ensure_curl_initialised(); !ready) return std::unexpected(ready.error());
  const sigpipe_blocked quiet_pipe;
  // The deadline is fixed before anything else, name lookup included.
  const steady::time_point connect_deadline = steady::now() + timeouts.connect;
  result<hop_target> target = describe(address);
  if (!target) return std::unexpected(target.error());
  result<open_connection> connection = connect_within(*target, connect_deadline);
  if (!connection) return std::unexpected(connection.error());
  const int fd = connection->socket.get();

  hop_state state;
  state.connection = std::move(connection->socket);

  slist_ptr headers;
  auto add_header = [&headers](const std::string& line) {
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  };
  add_header("Host: " + target->host_header);
  add_header("User-Agent: " + http_user_agent());
  add_header("Accept: */*");
  if (target->credentials) add_header("Authorization: Basic " + base64(*target->credentials));
  slist_ptr resolve_table;
  if (!is_ip_literal(target->lookup_host)) {
    const std::string numeric = connection->address.find(':') != std::string::npos
                                    ? "[" + connection->address + "]"
                                    : connection->address;
    resolve_table.reset(curl_slist_append(
        nullptr,
        (target->lookup_host + ":" + std::to_string(target->port) + ":" + numeric).c_str()));
  }
  if (!headers || (!resolve_table && !is_ip_literal(target->lookup_host))) {
    return fail("out of memory");
  }

  char error_text[CURL_ERROR_SIZE] = {};
  const std::unique_ptr<CURL, easy_free> easy(curl_easy_init());
  const std::unique_ptr<CURLM, multi_free> multi(curl_multi_init());
  if (!easy || !multi) return fail("out of memory");
  state.easy = easy.get();
  curl_blob roots{const_cast<unsigned char*>(generated::root_certificates_pem),
                  generated::root_certificates_pem_size, CURL_BLOB_NOCOPY};

  CURL* e = easy.get();
  easy_options options(e);
  options.set(CURLOPT_ERRORBUFFER, error_text)
      .set(CURLOPT_CURLU, target->request_url.get())
      .set(CURLOPT_HTTPGET, 1L)
      .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_HTTPHEADER, headers.get())
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_PROXY, "")
      .set(CURLOPT_NOPROXY, "*")
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_TCP_NODELAY, 1L)
      .set(CURLOPT_FORBID_REUSE, 1L)
      .set(CURLOPT_TIMEOUT_MS, 0L)
      .set(CURLOPT_CONNECTTIMEOUT_MS, handshake_limit_ms)
      .set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                                   static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3))
      .set(CURLOPT_CAINFO, nullptr)
      .set(CURLOPT_CAPATH, nullptr)
      .set(CURLOPT_CAINFO_BLOB, &roots)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_OPENSOCKETFUNCTION, hand_over_socket)
      .set(CURLOPT_OPENSOCKETDATA, &state)
      .set(CURLOPT_SOCKOPTFUNCTION, already_connected)
      .set(CURLOPT_HEADERFUNCTION, on_header_line)
      .set(CURLOPT_HEADERDATA, &state)
      .set(CURLOPT_WRITEFUNCTION, refuse_body);
  if (resolve_table) options.set(CURLOPT_RESOLVE, resolve_table.get());
  if (status ready = options.outcome(); !ready) return std::unexpected(ready.error());

  if (const CURLMcode added = curl_multi_add_handle(multi.get(), e); added != CURLM_OK)
    return fail(std::string("the request cannot be started: ") + curl_multi_strerror(added));
  // Detaches the easy handle before either is cleaned up, whatever way we leave.
  struct remove_guard {
    CURLM* multi;
    CURL* easy;
    ~remove_guard() { curl_multi_remove_handle(multi, easy); }
  } const remove{multi.get(), e};

  steady::time_point last_arrival = steady::now();
  std::optional<std::uint64_t> last_count = received_bytes(fd);
  for (;;) {
    int running = 0;
    if (const CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK)
      return fail(std::string("request failed: ") + curl_multi_strerror(code));
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      if (state.head_complete) return state.head;
      const CURLcode code = message->data.result;
      return fail(error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code));
    }
    const steady::time_point now = steady::now();
    if (const std::optional<std::uint64_t> count = received_bytes(fd); count != last_count) {
      last_count = count;
      last_arrival = now;
    }
    const auto quiet = now - last_arrival;
    if (quiet >= timeouts.read) return fail("read timed out");
    const auto wait =
        std::min<milliseconds>(poll_slice, std::chrono::ceil<milliseconds>(timeouts.read - quiet));
    if (const CURLMcode code =
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        code != CURLM_OK)
      return fail(std::string("request failed: ") + curl_multi_strerror(code));
  }
}

}  // namespace vandrel::platform
