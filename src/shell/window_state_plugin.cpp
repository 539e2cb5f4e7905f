/*
 * Fits the window-state facility into the window shell as a plug-in. One shared facility holds the
 * file name, flags, application identifier and record store, and every hook captures it. Set-up
 * fills the cache from the file. Window creation and window events each go through a
 * platform_window adapter made for that call. The exit hook saves, and page commands run on the UI
 * thread while the caller waits. The file path needs the identifier, which only set-up fills in.
 */
#include "shell/window_state_plugin.h"

#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/window.h"
#include "shell/window_state.h"

namespace vandrel::shell {
namespace {

using nlohmann::json;

// A platform window seen through the facility's window interface.
class platform_window final : public window_state_target {
 public:
  explicit platform_window(platform::window_handle window) : window_(std::move(window)) {}

  // Each method forwards to the matching platform call on the held handle and returns its result
  // unchanged.
  result<platform::physical_size> inner_size() override { return platform::inner_size(window_); }
  result<platform::physical_position> outer_position() override {
    return platform::outer_position(window_);
  }
  result<bool> is_maximized() override { return platform::is_window_maximized(window_); }
  result<bool> is_minimized() override { return platform::is_window_minimized(window_); }
  result<bool> is_visible() override { return platform::is_window_visible(window_); }
  result<bool> is_decorated() override { return platform::is_window_decorated(window_); }
  result<bool> is_fullscreen() override { return platform::is_window_fullscreen(window_); }
  // The monitors are the application's, whatever the window's state.
  result<std::vector<platform::monitor>> monitors() override {
    return platform::available_monitors(platform::window_app(window_));
  }

  status set_decorations(bool decorated) override {
    return platform::set_decorations(window_, decorated);
  }
  status set_outer_position(platform::physical_position position) override {
    return platform::set_outer_position(window_, position);
  }
  status set_inner_size(platform::physical_size size) override {
    return platform::set_inner_size(window_, size);
  }
  status maximize() override { return platform::maximize_window(window_); }
  status set_fullscreen(bool fullscreen) override {
    return platform::set_fullscreen(window_, fullscreen);
  }
  status show() override { return platform::show_window(window_); }
  status focus() override { return platform::focus_window(window_); }

 private:
  platform::window_handle window_;
};

// Shared by every hook and command for the run; its flags serve the hooks and the exit save, while
// commands take their own.
struct facility {
  std::string file_name;
  state_flags flags = all_state_flags;
  std::string app_identifier;
  window_state_store store;
};

result<std::filesystem::path> file_path(const facility& state) {
  auto folder = platform::roaming_data_dir();
  if (!folder) return std::unexpected(folder.error());
  return *folder / state.app_identifier / state.file_name;
}

// reserve keeps the vector from reallocating, so the references put into windows stay valid. With
// two windows of one label, the later one is kept.
status save(facility& state, const platform::app_handle& app, state_flags flags) {
  auto file = file_path(state);
  if (!file) return std::unexpected(file.error());
  std::vector<platform_window> adapters;
  const auto handles = platform::all_windows(app);
  adapters.reserve(handles.size());
  open_windows windows;
  for (const auto& handle : handles) {
    adapters.emplace_back(handle);
    windows.insert_or_assign(platform::window_label(handle), std::ref(adapters.back()));
  }
  return save_window_state(state.store, windows, *file, flags, platform::write_file_atomically);
}

// The "flags" argument: absent or null means all six.
result<state_flags> flags_argument(const json& args, std::string_view command) {
  const auto found = args.find("flags");
  if (found == args.end() || found->is_null()) return all_state_flags;
  // Negative, fractional and non-number values fail the unsigned test, as do values above
  // 4294967295. A value that sets a bit above the six, such as 64, fails the next check.
  if (!found->is_number_unsigned() ||
      found->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return fail("invalid args `flags` for command `" + std::string(command) +
                "`: expected an unsigned 32-bit number");
  const auto flags = found->get<std::uint32_t>();
  if (flags > all_state_flags) return fail("Invalid state flags bits: " + std::to_string(flags));
  return flags;
}

result<std::string> run_command(facility& state, const platform::app_handle& app,
                                const platform::plugin_call& call) {
  // The arguments are ignored, so this works even when they are not valid JSON.
  if (call.command == "filename") return json(state.file_name).dump();

  // With exceptions off, bad JSON becomes a discarded value instead of a throw.
  json args = json::parse(call.args_json, nullptr, false);
  if (args.is_discarded() || !args.is_object())
    return fail("invalid args for command `" + call.command + "`: expected a JSON object");

  if (call.command == "save_window_state") {
    // These are the command's flags, not the facility's, so a call without them saves all six
    // parts.
    auto flags = flags_argument(args, call.command);
    if (!flags) return std::unexpected(flags.error());
    if (status done = save(state, app, *flags); !done) return std::unexpected(done.error());
    return std::string("null");
  }

  if (call.command == "restore_state") {
    const auto label = args.find("label");
    if (label == args.end() || !label->is_string())
      return fail("invalid args `label` for command `restore_state`: expected a string");
    auto flags = flags_argument(args, call.command);
    if (!flags) return std::unexpected(flags.error());
    const auto& name = label->get_ref<const std::string&>();
    auto window = platform::get_webview_window(app, name);
    if (!window) return fail("Couldn't find window with label: " + name);
    platform_window target(*window);
    if (status done = restore_window_state(state.store, name, target, *flags); !done)
      return std::unexpected(done.error());
    return std::string("null");
  }

  return fail("unknown command " + call.command);
}

}  // namespace

platform::plugin make_window_state_plugin(std::string file_name, state_flags flags) {
  auto state = std::make_shared<facility>();
  state->file_name = std::move(file_name);
  state->flags = flags;

  platform::plugin facility_plugin;
  facility_plugin.name = "window-state";

  facility_plugin.setup = [state](const platform::app_handle& app) {
    // This must be set before file_path, which uses it. A missing folder or unreadable file leaves
    // the cache empty.
    state->app_identifier = platform::runtime_of(app).app_identifier;
    auto file = file_path(*state);
    window_state_map records = file ? load_window_state(*file) : window_state_map{};
    std::lock_guard cache(state->store.cache.lock);
    state->store.cache.records = std::move(records);
  };

  facility_plugin.on_window_created = [state](const platform::app_handle&,
                                              const platform::window_handle& window) {
    // The adapter lives only for this call.
    platform_window target(window);
    window_state_on_created(state->store, platform::window_label(window), target, state->flags);
  };

  facility_plugin.on_window_event = [state](const platform::window_handle& window,
                                            const platform::window_event& event) {
    platform_window target(window);
    window_state_on_event(state->store, platform::window_label(window), target, event,
                          state->flags);
  };

  facility_plugin.on_exit = [state](const platform::app_handle& app) {
    (void)save(*state, app, state->flags);
  };

  facility_plugin.commands = {"filename", "restore_state", "save_window_state"};

  // The commands hold the facility's locks while they make window requests.
  // Off the UI thread those requests wait for the UI thread, which may itself
  // be waiting for the cache lock in an event handler; so the work is done on
  // the UI thread and the caller waits for its answer there.
  facility_plugin.on_command = [state](const platform::app_handle& app,
                                       const platform::plugin_call& call) -> result<std::string> {
    // ready.get() blocks until the queued task has set the answer. If queuing fails, the task
    // never runs and the error is returned at once.
    auto answer = std::make_shared<std::promise<result<std::string>>>();
    auto ready = answer->get_future();
    status queued = platform::run_on_main_thread(
        app, [state, app, call, answer] { answer->set_value(run_command(*state, app, call)); });
    if (!queued) return std::unexpected(queued.error());
    return ready.get();
  };

  return facility_plugin;
}

}  // namespace vandrel::shell
