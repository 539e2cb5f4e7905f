// The builder of the window shell, which every backend shares: the invoke
// key from the system's random source, and the plug-ins, setup hook and
// window-event handlers in the order registered.
#include "platform/fatal.h"
#include "platform/random.h"
#include "platform/shell_core.h"
#include "platform/text.h"

namespace vandrel::platform {
namespace {

// 16 random bytes, Z85-encoded to 20 characters.
std::string draw_invoke_key() {
  result<std::string> bytes = random_bytes(16);
  if (!bytes) fatal_error("the system random source failed: " + bytes.error().message);
  return z85_encode(*bytes);
}

}  // namespace

app_builder::app_builder(std::unique_ptr<impl> state) : state_(std::move(state)) {}
app_builder::app_builder(app_builder&&) noexcept = default;
app_builder& app_builder::operator=(app_builder&&) noexcept = default;
app_builder::~app_builder() = default;

app_builder new_app_builder() {
  auto state = std::make_unique<app_builder::impl>();
  state->invoke_key = draw_invoke_key();
  state->setup = [](const app_handle&) -> status { return {}; };
  return app_builder(std::move(state));
}

const std::string& invoke_key(const app_builder& builder) { return builder.state().invoke_key; }
void register_plugin(app_builder& builder, plugin facility) {
  builder.state().plugins.push_back(std::move(facility));
}
void set_setup_hook(app_builder& builder, setup_hook hook) {
  builder.state().setup = std::move(hook);
}
void add_window_event_handler(app_builder& builder, window_event_handler handler) {
  builder.state().window_event_handlers.push_back(std::move(handler));
}

}  // namespace vandrel::platform
