/*
 * Decides where the main window goes after start-up and sends it there. request_workspace walks
 * one GET through its redirects with a supplied hop, so tests can script the network.
 * decide_hand_over turns the final status into either the parsed workspace address or a script
 * that replaces the page with the local error page. probe_workspace first asks the loading page
 * for its connecting text and then carries out that decision, ignoring the results of both page
 * requests.
 */
#include "shell/probe.h"

#include <utility>

namespace vandrel::shell {
namespace {

// Only these five 3xx codes are followed; any other status ends the walk as the final one.
bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Each hop gets the probe's connect and read time-outs and does not follow redirects itself.
http_hop probe_http_hop() {
  return [](const platform::url& address) {
    return platform::http_get_hop(address, {PROBE_CONNECT_TIMEOUT, PROBE_READ_TIMEOUT});
  };
}

result<int> request_workspace(std::string_view workspace_url, const http_hop& hop) {
  result<platform::url> current = platform::parse_url(workspace_url);
  if (!current) return std::unexpected(current.error());
  int redirects = 0;
  for (;;) {
    result<platform::http_response_head> head = hop(*current);
    if (!head) return std::unexpected(head.error());
    // A 3xx without a Location is final too. Example: a 302 with Location "/w" is followed, but a
    // 304, or a 302 with no Location, is returned as it is, and decide_hand_over then picks the
    // error page.
    const bool redirect = head->status >= 300 && head->status <= 398 && head->location;
    if (!redirect || !is_followed_redirect(head->status)) return head->status;
    if (++redirects >= PROBE_REDIRECT_LIMIT) return fail("too many redirects");
    // The Location is resolved against the address just requested, so a relative "/w" keeps that
    // scheme and host; a failed resolve ends the walk with its error.
    current = platform::resolve_location(*current, *head->location);
    if (!current) return std::unexpected(current.error());
  }
}

probe_outcome decide_hand_over(std::string_view workspace_url, const http_hop& hop) {
  // A bad address, a failed hop, too many redirects or a status outside 200 to 299 all lead to the
  // error page. Example: 204 navigates, while 404 or a time-out shows the error page.
  const result<int> status = request_workspace(workspace_url, hop);
  if (status && *status >= 200 && *status <= 299) {
    // The request parsed the same text with the same parser.
    if (result<platform::url> target = platform::parse_url(workspace_url)) {
      return navigate_to_workspace{*std::move(target)};
    }
  }
  return replace_with_error_page{error_page_script(workspace_url)};
}

// Example: "a b/é" becomes "a%20b%2F%C3%A9", with each UTF-8 byte of é encoded on its own. Each
// input byte yields one or three characters, so reserving three per byte is enough.
std::string percent_encode_url(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
  return out;
}

// U+2028 and U+2029 are escaped along with quote, backslash, CR and LF because older script
// grammars reject them raw inside a string literal; every other byte passes through.
std::string js_string_literal(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (text.substr(i).starts_with("\u2028")) {
      out += "\\u2028";
      // The separator is three bytes in UTF-8: adding 2 here and the loop's ++ step past all of
      // them.
      i += 2;
    } else if (text.substr(i).starts_with("\u2029")) {
      out += "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string error_page_address(std::string_view workspace_url) {
  // The loading page may not be the current document yet when a request
  // fails fast; an absolute address does not depend on it.
  return std::string(platform::local_origin()) + "/" + std::string(ERROR_PAGE_PREFIX) +
         percent_encode_url(workspace_url);
}

std::string error_page_script(std::string_view workspace_url) {
  return "window.location.replace(" + js_string_literal(error_page_address(workspace_url)) + ");";
}

void set_loading_status(const platform::window_handle& window) {
  (void)platform::evaluate_script(window, std::string(LOADING_STATUS_SCRIPT));
}

void show_error_page(const platform::window_handle& window, std::string_view workspace_url) {
  (void)platform::evaluate_script(window, error_page_script(workspace_url));
}

void probe_workspace(probe_task task) { probe_workspace(std::move(task), probe_http_hop()); }

void probe_workspace(probe_task task, const http_hop& hop) {
  // The connecting text is requested before the GET starts, and exactly one page request for the
  // outcome follows it.
  set_loading_status(task.main_window);
  probe_outcome outcome = decide_hand_over(task.workspace_url, hop);
  if (auto* workspace = std::get_if<navigate_to_workspace>(&outcome)) {
    (void)platform::navigate_webview(task.main_window, workspace->target);
  } else {
    (void)platform::evaluate_script(task.main_window,
                                    std::get<replace_with_error_page>(outcome).script);
  }
}

void probe_thread_main(probe_task task) { probe_workspace(std::move(task)); }

}  // namespace vandrel::shell
