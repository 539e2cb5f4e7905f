// The window shell's application and event loop on GTK 3. Stands in for the
// Windows UI thread and its message loop: the GTK main loop runs on the
// process's main thread, and each task queued for it from any thread is run
// by an idle source of its own on the default main context, in the order
// queued.
#include <gtk/gtk.h>

#include "platform/linux/gui/tray_gtk.h"
#include "platform/linux/gui/webview_gtk.h"
#include "platform/linux/gui/window_gtk.h"
#include "platform/shell_core.h"

namespace vandrel::platform {
namespace {

gboolean run_next_task(gpointer queue) {
  (void)static_cast<std::shared_ptr<ui_task_queue>*>(queue)->get()->run_next();
  return G_SOURCE_REMOVE;
}

void release_queue(gpointer queue) { delete static_cast<std::shared_ptr<ui_task_queue>*>(queue); }

class gtk_app final : public native_app {
 public:
  explicit gtk_app(std::shared_ptr<ui_task_queue> tasks)
      : tasks_(std::move(tasks)), loop_(g_main_loop_new(g_main_context_default(), FALSE)) {}

  void wake() override {
    // An idle source of its own, never g_main_context_invoke: that runs at
    // once when called on the UI thread. Sources of one priority are
    // dispatched in the order attached, which keeps the queue's order.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_next_task, new std::shared_ptr<ui_task_queue>(tasks_),
                          release_queue);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }
  void run_loop() override { g_main_loop_run(loop_); }
  void quit_loop() override { g_main_loop_quit(loop_); }

  std::vector<monitor> monitors() override { return gtk_monitors(); }
  std::optional<monitor> primary_monitor() override { return gtk_primary_monitor(); }

  result<native_window_parts> create_window(const window_handle& window,
                                            const webview_window_settings& settings) override {
    return create_gtk_window(window, settings);
  }
  result<std::unique_ptr<native_object>> create_menu_item(menu_item::impl& item) override {
    return create_gtk_menu_item(item);
  }
  result<std::unique_ptr<native_object>> create_menu(menu::impl& popup) override {
    return create_gtk_menu(popup);
  }
  result<std::unique_ptr<native_object>> create_tray_icon(tray_icon::impl& tray) override {
    return create_gtk_tray_icon(tray);
  }

 private:
  std::shared_ptr<ui_task_queue> tasks_;
  GMainLoop* loop_;  // kept for the run
};

}  // namespace

std::string_view local_origin() { return app_page_origin; }

result<std::unique_ptr<native_app>> open_native_app(const app_handle& app) {
  const app_runtime& runtime = app.state().runtime;
  // Window positions and the XEmbed tray need X11, so a Wayland session is
  // asked for its X11 backend.
  gdk_set_allowed_backends("x11");
  // WM_CLASS (name and class) is the application identifier, which is also the
  // desktop entry's name and StartupWMClass: docks group the window under it.
  g_set_prgname(runtime.app_identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display (is DISPLAY set?)");
  gdk_set_program_class(runtime.app_identifier.c_str());  // GTK's start sets its own
  return std::make_unique<gtk_app>(app.state().tasks);
}

}  // namespace vandrel::platform
