// Backend state of the GTK window shell, shared by the backend's sources.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/window.h"

namespace vandrel::platform {

struct app_builder::impl {
  std::string invoke_key;
  std::vector<plugin> plugins;
  setup_hook setup;
  std::vector<window_event_handler> window_event_handlers;
};

struct app_handle::impl {
  app_runtime runtime;
  std::string invoke_key;
  std::vector<plugin> plugins;
  setup_hook setup;
  std::vector<window_event_handler> window_event_handlers;
  std::thread::id ui_thread;
  GMainContext* main_context = nullptr;
  GMainLoop* loop = nullptr;
  bool loop_running = false;
  bool loop_ended = false;
  std::optional<int> exit_code;
  std::map<std::string, window_handle, std::less<>> windows;
  std::vector<std::shared_ptr<void>> kept_alive;  // tray icons, menus and their handlers
};

bool on_ui_thread(const app_handle::impl& app);

}  // namespace vandrel::platform
