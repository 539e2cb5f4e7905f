// The workspace probe: once per start, on a thread of its own, it tells the
// loading page that it is connecting, sends one GET of the workspace address
// (following redirects itself) and hands the main window over: to the
// workspace on a 2xx answer, otherwise to the local error page. It never
// retries and reports no error; both page requests are queued to the UI
// thread in order.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/http.h"
#include "platform/result.h"
#include "platform/url.h"
#include "platform/window.h"

namespace vandrel::shell {

struct probe_task {
  platform::window_handle main_window;
  std::string workspace_url;  // as resolved at start-up, never normalised
};

inline constexpr std::chrono::milliseconds PROBE_CONNECT_TIMEOUT{800};
inline constexpr std::chrono::milliseconds PROBE_READ_TIMEOUT{1200};
// A fifth redirect answer fails: at most four are followed.
inline constexpr int PROBE_REDIRECT_LIMIT = 5;
inline constexpr std::string_view PROBE_STATUS_TEXT = "正在连接工作区…";
inline constexpr std::string_view PROBE_HINT_TEXT = "通常只需一瞬";
inline constexpr std::string_view ERROR_PAGE_PREFIX = "error.html?url=";
inline constexpr std::string_view LOADING_STATUS_SCRIPT =
    "window.__vandrelSetStatus && "
    "window.__vandrelSetStatus('正在连接工作区…','通常只需一瞬');";

// One request hop without redirects. The real one is http_get_hop with the
// probe's time-outs; tests may count or script hops through it.
using http_hop = std::function<result<platform::http_response_head>(const platform::url&)>;
http_hop probe_http_hop();

// The request with its redirects: the final status, or why there is none.
result<int> request_workspace(std::string_view workspace_url, const http_hop& hop);

// What the probe does with the main window.
struct navigate_to_workspace {
  platform::url target;
};
struct replace_with_error_page {
  std::string script;
};
using probe_outcome = std::variant<navigate_to_workspace, replace_with_error_page>;

probe_outcome decide_hand_over(std::string_view workspace_url, const http_hop& hop);

// Unreserved ASCII bytes (letters, digits, "-", ".", "_", "~") stay; every
// other byte becomes "%XX" with upper-case hexadecimal digits.
std::string percent_encode_url(std::string_view text);
// A double-quoted script string literal of `text` (UTF-8).
std::string js_string_literal(std::string_view text);
// The error page for an address, absolute on the local origin so that it
// resolves whatever document the webview shows at that moment.
std::string error_page_address(std::string_view workspace_url);
std::string error_page_script(std::string_view workspace_url);

void set_loading_status(const platform::window_handle& window);
void show_error_page(const platform::window_handle& window, std::string_view workspace_url);

void probe_workspace(probe_task task);
void probe_workspace(probe_task task, const http_hop& hop);

// The body of the detached probe thread.
void probe_thread_main(probe_task task);

}  // namespace vandrel::shell
