// The executable's side of the engine module (engine_module.h): finding and
// opening it, and the functions of http.h, url.h and webview_gtk.h calling
// into it.
//
// The module is looked for in one place only: the folder of the executable
// itself, as /proc/self/exe names it (a link to the executable, such as the
// one in bin/, resolved). It is opened by that absolute path, so neither
// LD_LIBRARY_PATH nor the working folder can put another file in its place.
// Its own dependencies are found as the executable's are.
#include "platform/linux/engine_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/callback_guard.h"
#include "platform/fatal.h"
#include "platform/folders.h"
#include "platform/linux/gui/pixbuf.h"
#include "platform/linux/gui/webview_gtk.h"
#include "platform/linux/gui/window_gtk.h"
#include "platform/page_call_dispatch.h"
#include "platform/page_serving.h"
#include "platform/shell_core.h"
#include "platform/window_placement.h"

namespace vandrel::platform {
namespace {

// What the module calls in the executable, which exports the layer's functions
// for it (engine_imports.list). Named here so that the linker keeps each of
// them in the executable, also those that the executable never calls itself;
// one missing makes the module's opening fail with the loader's message.
[[gnu::used]] const void* const module_imports[] = {
    reinterpret_cast<const void*>(&allow_navigation),
    reinterpret_cast<const void*>(&answer_page_call),
    reinterpret_cast<const void*>(&document_committed),
    reinterpret_cast<const void*>(&fit_requested_window),
    reinterpret_cast<const void*>(&frame_of_window),
    reinterpret_cast<const void*>(&local_data_dir),
    reinterpret_cast<const void*>(&local_origin),
    reinterpret_cast<const void*>(&pixbuf_from_rgba),
    reinterpret_cast<const void*>(&report_callback_exception),
    reinterpret_cast<const void*>(&serve_app_page),
    reinterpret_cast<const void*>(&window_label),
};

result<std::filesystem::path> module_path() {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return fail("the program's own file cannot be found: " + failed.message());
  return self.parent_path() / VANDREL_ENGINE_FILE;
}

std::string loader_message() {
  const char* message = dlerror();
  return message != nullptr ? message : "the dynamic loader gave no reason";
}

// The module stays open for the rest of the run: the browser's objects and
// the table's functions are used until the process ends.
result<const engine_module*> open_module() {
  result<std::filesystem::path> path = module_path();
  if (!path) return std::unexpected(path.error());
  void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return fail(loader_message());
  using entry_function = const engine_module* (*)();
  auto entry = reinterpret_cast<entry_function>(dlsym(module, engine_module_entry));
  if (entry == nullptr) return fail(loader_message());
  const engine_module* table = entry();
  if (table == nullptr || table->size != sizeof(engine_module) ||
      std::string_view(table->version) != VANDREL_BUILD_VERSION)
    return fail(path->string() + ": a module of another build of the program");
  return table;
}

}  // namespace

const engine_module& loaded_engine_module() {
  static const engine_module& table = []() -> const engine_module& {
    result<const engine_module*> opened = open_module();
    // The same end as a run that fails (app_main): the module is part of the
    // program, and the program cannot go on without it.
    if (!opened) fatal_error("error while running vandrel: " + opened.error().message);
    return **opened;
  }();
  return table;
}

result<http_response_head> http_get_hop(const url& address, http_timeouts timeouts) {
  return loaded_engine_module().get_hop(address, timeouts);
}

result<url> resolve_location(const url& base, std::string_view location) {
  return loaded_engine_module().resolve(base, location);
}

std::string http_user_agent() { return loaded_engine_module().user_agent(); }

result<url> parse_url(std::string_view text) { return loaded_engine_module().parse(text); }

result<std::unique_ptr<gtk_webview>> make_gtk_webview(const window_handle& window) {
  return loaded_engine_module().make_webview(window);
}

}  // namespace vandrel::platform
