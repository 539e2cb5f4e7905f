// The native half of the window shell: what a backend supplies for its window
// system, and nothing more. The portable half (shell_core.h) keeps what every
// backend shares: the builder and the order of the run, the window registry
// with its label check, the delivery of window events, the scripts held for
// the first document, the built-in commands and the hand-over of work to the
// UI thread. The GTK backend, the integration tests' scripted window system
// and the unit tests' stand-in each implement this header.
//
// Native objects are made and used on the UI thread only. The core calls a
// window's natives only while the window is alive, and a backend passes on
// what its window system reports through the entry points of shell_core.h.
// Text crossing here is UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/result.h"
#include "platform/tray.h"
#include "platform/window.h"

namespace vandrel::platform {

// A top-level window and its frame. Sizes and positions are physical pixels.
class native_window {
 public:
  virtual ~native_window() = default;

  virtual status show() = 0;
  virtual status hide() = 0;
  virtual status unminimize() = 0;
  virtual status focus() = 0;
  virtual status maximize() = 0;
  // Destroys the window without asking anyone; the backend then reports it
  // through window_destroyed().
  virtual status destroy() = 0;
  virtual status set_decorations(bool decorated) = 0;
  virtual status set_outer_position(physical_position position) = 0;
  virtual status set_inner_size(physical_size size) = 0;
  virtual status set_fullscreen(bool fullscreen) = 0;
  // A window created visible, once the window-created hooks have run: shows
  // it unless they have, so that it appears at the geometry they gave it.
  virtual void show_created() = 0;

  virtual result<bool> is_visible() = 0;
  virtual result<bool> is_minimized() = 0;
  virtual result<bool> is_maximized() = 0;
  virtual result<bool> is_decorated() = 0;
  virtual result<bool> is_fullscreen() = 0;
  virtual result<bool> is_focused() = 0;
  virtual result<bool> is_resizable() = 0;
  virtual result<physical_size> inner_size() = 0;
  virtual result<physical_size> outer_size() = 0;
  virtual result<physical_position> inner_position() = 0;
  virtual result<physical_position> outer_position() = 0;
  virtual result<double> scale_factor() = 0;
  virtual result<std::string> title() = 0;
  // The monitor the window is on; nothing when the window system does not say.
  virtual std::optional<monitor> current_monitor() = 0;
};

// The web view that fills a window, with its page-call channel: a message
// that a page posts goes to answer_page_call() (page_call_dispatch.h), a top-
// level navigation to allow_navigation(), and each committed document to
// document_committed().
class native_webview {
 public:
  virtual ~native_webview() = default;

  // Navigates the view to the address.
  virtual status load(const std::string& address) = 0;
  // Runs the script in the current top-level document, without waiting for
  // it or reporting its value.
  virtual status run_script(const std::string& script) = 0;
};

struct native_window_parts {
  std::unique_ptr<native_window> window;
  std::unique_ptr<native_webview> webview;
};

// What a backend keeps for a menu, a menu item or a tray icon; the core holds
// it for the rest of the run.
class native_object {
 public:
  virtual ~native_object() = default;
};

class native_app {
 public:
  virtual ~native_app() = default;

  // Any thread: makes the UI thread's loop call ui_task_queue::run_next() of
  // the application's queue once, after the events already waiting there.
  // The core calls it once for every task it queues.
  virtual void wake() = 0;
  // Runs the loop on the UI thread until quit_loop() is called there.
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;

  virtual std::vector<monitor> monitors() = 0;
  virtual std::optional<monitor> primary_monitor() = 0;

  // The window of `window` with its web view, loading settings.start_page (an
  // application page, or an absolute address), not shown yet. The core has
  // checked the label; the window is registered once this returns.
  virtual result<native_window_parts> create_window(const window_handle& window,
                                                    const webview_window_settings& settings) = 0;

  // A chosen item goes to deliver_menu_event() with its id.
  virtual result<std::unique_ptr<native_object>> create_menu_item(menu_item::impl& item) = 0;
  // Its items have their natives already.
  virtual result<std::unique_ptr<native_object>> create_menu(menu::impl& popup) = 0;
  // Puts the icon where the desktop shows it; its events go to
  // deliver_icon_event(). The record stays in place for the run.
  virtual result<std::unique_ptr<native_object>> create_tray_icon(tray_icon::impl& tray) = 0;
};

// Opens the window system for the run of `app`, on the calling thread, which
// becomes the UI thread: run_app's first step. An error ends the build phase
// (for instance when no display can be opened).
result<std::unique_ptr<native_app>> open_native_app(const app_handle& app);

}  // namespace vandrel::platform
