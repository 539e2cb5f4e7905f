// Webview windows: creation, lookup by label, visibility and geometry requests,
// script evaluation and navigation.
//
// A window_handle is a cloneable reference usable from any thread. Requests
// made on the UI thread take effect before the call returns; from another
// thread they are queued to the UI thread in order (queries then wait for the
// answer). Every request fails with an error once the window is gone.
// Sizes and positions are physical pixels unless a name says logical.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/result.h"
#include "platform/url.h"

namespace vandrel::platform {

struct physical_size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const physical_size&) const = default;
};

struct physical_position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const physical_position&) const = default;
};

struct logical_size {
  double width = 0;
  double height = 0;
};

struct monitor {
  physical_position position;
  physical_size size;
  double scale_factor = 1.0;
  // The part of the monitor that windows may cover, without panels and task
  // bars; an empty size when the window system does not tell.
  physical_position work_area_position;
  physical_size work_area_size;
  bool primary = false;
};

class window_handle {
 public:
  struct impl;
  explicit window_handle(std::shared_ptr<impl> state) : state_(std::move(state)) {}
  impl& state() const { return *state_; }

 private:
  std::shared_ptr<impl> state_;
};

// resized and moved report the changes that were not asked for through the
// shell: the user's and the window manager's, with the window's state queries
// already answering the state that came with them (a resize that maximizes is
// delivered when the window answers maximized). The window system's answer to
// a request made through the shell is no event: what the request asked for is
// known when it returns. A backend whose window system answers during the call
// may deliver it then, while the request runs, and at no other time.
struct window_event {
  enum class kind {
    close_requested,
    resized,
    moved,
    destroyed,
    focused,
    unfocused,
    scale_factor_changed,
    theme_changed
  };
  kind type = kind::resized;
  physical_size size;          // resized: the new inner size
  physical_position position;  // moved: the new outer position
  bool close_prevented = false;
};

// Tells the shell not to close the window once the handlers have returned.
void prevent_close(window_event& event);

// Decides a top-level navigation of the webview: true allows it, false keeps
// the page as it is. An address of a private scheme, one no page can show,
// reaches the hook only from a top-level navigation; a backend whose engine
// does not say which frame navigates may also put frames' navigations to the
// addresses pages can show (http, https, the local origin, ...) to it.
using navigation_hook = std::function<bool(const url& target)>;

struct webview_window_settings {
  std::string label;
  // An application page ("loading.html", served from the asset source) or an
  // absolute address.
  std::string start_page;
  std::string title;
  logical_size inner_size{800, 600};
  std::optional<logical_size> min_inner_size;
  bool resizable = true;
  bool visible = true;
  bool centered = false;
  navigation_hook on_navigation;
};

// The application's own origin, "<scheme>://localhost", without a trailing
// slash. Application pages are this origin, "/" and the page name.
std::string_view local_origin();

result<window_handle> create_webview_window(const app_handle& app,
                                            webview_window_settings settings);
std::optional<window_handle> get_webview_window(const app_handle& app, std::string_view label);
std::vector<window_handle> all_windows(const app_handle& app);
std::vector<monitor> available_monitors(const app_handle& app);
// The primary monitor; nothing when the window system names none.
std::optional<monitor> primary_monitor(const app_handle& app);

const std::string& window_label(const window_handle& window);
app_handle window_app(const window_handle& window);

status show_window(const window_handle& window);
status hide_window(const window_handle& window);
status unminimize_window(const window_handle& window);
status focus_window(const window_handle& window);
status maximize_window(const window_handle& window);
status close_window(const window_handle& window);

result<bool> is_window_visible(const window_handle& window);
result<bool> is_window_minimized(const window_handle& window);
result<bool> is_window_maximized(const window_handle& window);
result<bool> is_window_decorated(const window_handle& window);
result<bool> is_window_fullscreen(const window_handle& window);
result<bool> is_window_focused(const window_handle& window);
result<bool> is_window_resizable(const window_handle& window);

result<physical_size> inner_size(const window_handle& window);
result<physical_size> outer_size(const window_handle& window);
result<physical_position> outer_position(const window_handle& window);
result<physical_position> inner_position(const window_handle& window);
result<double> scale_factor(const window_handle& window);
result<std::string> window_title(const window_handle& window);
// The monitor the window is on; nothing when the window system does not say,
// or the window is gone.
std::optional<monitor> current_monitor(const window_handle& window);

status set_decorations(const window_handle& window, bool decorated);
status set_outer_position(const window_handle& window, physical_position position);
status set_inner_size(const window_handle& window, physical_size size);
status set_fullscreen(const window_handle& window, bool fullscreen);

// Queued to the webview's current top-level document; neither waits for the
// script nor reports its value.
status evaluate_script(const window_handle& window, std::string script);
// Queued navigation of the webview; the navigation hook sees it.
status navigate_webview(const window_handle& window, const url& target);

}  // namespace vandrel::platform
