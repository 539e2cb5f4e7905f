// The window shell: application builder, facilities (plug-ins), the event loop
// and application-wide requests.
//
// Contract shared by every backend:
// - run_app creates the event loop on the calling thread, which must be the
//   process's main thread (the UI thread), registers the built-in command
//   groups, sets the plug-ins up in registration order, then runs the loop.
//   When the loop is ready it calls asset_source::provider_setup and then the
//   setup hook, once. An error of the hook ends the process through
//   fatal_error("Failed to setup app: error encountered during setup hook: ...").
// - request_exit ends the loop; the plug-ins' on_exit hooks run (the final exit
//   event) and the process ends with the code. run_app returns only when its
//   build phase failed.
// - Requests made on the UI thread take effect before the call returns; made
//   from another thread they are queued to the loop and carried out in order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"
#include "platform/result.h"

namespace vandrel::platform {

class window_handle;
struct window_event;

// Pages of the application's own origin. Implemented above the layer.
class asset_source {
 public:
  virtual ~asset_source() = default;
  virtual void provider_setup() const = 0;
  // The decoded page for an asset key such as "/loading.html", or nothing.
  virtual std::optional<std::string> get_asset(std::string_view key) const = 0;
};

// Where a page call comes from, as the layer establishes it.
struct page_call_origin {
  bool local = false;    // the page is on the application's own origin
  std::string page_url;  // the calling page's address
  std::string window_label;
  std::string webview_label;
};

// The grant test of a page call: true when the command may be called from
// that page. The layer applies the invoke key and the local test before it,
// and lets its own internal channel fetch through without asking.
using page_call_check =
    std::function<bool(std::string_view command, const page_call_origin& origin)>;

// What the shell is built from (the application context, in the layer's terms).
struct app_runtime {
  std::string product_name;
  std::string version;
  std::string app_identifier;
  std::shared_ptr<const asset_source> assets;
  std::optional<rgba_image> default_window_icon;
  page_call_check check_page_call;
  // The built-in command groups and their commands ("window" -> {"show", ...}),
  // registered in the build phase; a command outside its group is not found.
  std::map<std::string, std::set<std::string>, std::less<>> command_groups;
};

class app_handle {
 public:
  struct impl;
  explicit app_handle(std::shared_ptr<impl> state) : state_(std::move(state)) {}
  impl& state() const { return *state_; }

 private:
  std::shared_ptr<impl> state_;
};

// A page's call of a plug-in command: "plugin:<name>|<command>" with its
// arguments as JSON text.
struct plugin_call {
  std::string command;    // the part after "|"
  std::string args_json;  // "{}" when the page sent none
  std::string window_label;
};

// A facility of the shell. Every hook is optional.
struct plugin {
  std::string name;
  // Build phase, on the UI thread, in registration order. May end the process.
  std::function<void(const app_handle&)> setup;
  // Right after a window has been created, before its first event.
  std::function<void(const app_handle&, const window_handle&)> on_window_created;
  std::function<void(const window_handle&, const window_event&)> on_window_event;
  // The final exit event, after the loop has ended on an exit request.
  std::function<void(const app_handle&)> on_exit;
  // Commands: known tells whether the plug-in has the command at all.
  std::set<std::string> commands;
  std::function<result<std::string>(const app_handle&, const plugin_call&)> on_command;
};

class app_builder {
 public:
  struct impl;
  explicit app_builder(std::unique_ptr<impl> state);
  app_builder(app_builder&&) noexcept;
  app_builder& operator=(app_builder&&) noexcept;
  ~app_builder();
  impl& state() const { return *state_; }

 private:
  std::unique_ptr<impl> state_;
};

using setup_hook = std::function<status(const app_handle&)>;
using window_event_handler = std::function<void(const window_handle&, window_event&)>;

// A builder with the shell's defaults and a fresh invoke key (16 random bytes,
// Z85-encoded to 20 characters).
app_builder new_app_builder();
const std::string& invoke_key(const app_builder& builder);
void register_plugin(app_builder& builder, plugin facility);
void set_setup_hook(app_builder& builder, setup_hook hook);
void add_window_event_handler(app_builder& builder, window_event_handler handler);

// Builds and runs the application. Does not return, except with an error of
// the build phase (for instance when no display can be opened).
error run_app(app_builder builder, app_runtime runtime);

app_handle clone_app_handle(const app_handle& app);
const app_runtime& runtime_of(const app_handle& app);

// Asks the shell to end with `code`. When the loop has already ended, the
// process ends with the code at once.
void request_exit(const app_handle& app, int code);

// Runs `task` on the UI thread: at once when called there, queued otherwise.
status run_on_main_thread(const app_handle& app, std::function<void()> task);
// Always queues `task` to the UI thread's loop, after the current event.
status send_to_event_loop(const app_handle& app, std::function<void()> task);

// Ends the process with `code` without running the loop or any exit hook
// (a handed-off second launch).
[[noreturn]] void exit_process(const app_handle& app, int code);

}  // namespace vandrel::platform
