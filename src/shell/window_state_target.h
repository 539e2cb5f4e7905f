// The window operations that the window-state facility needs, as an
// interface: the facility is written against it, the plug-in adapts the
// platform window to it (window_state_plugin.cpp) and tests give a fake.
// Every call fails once the window is gone.
#pragma once

#include <vector>

#include "platform/result.h"
#include "platform/window.h"

namespace vandrel::shell {

class window_state_target {
 public:
  virtual ~window_state_target() = default;

  virtual result<platform::physical_size> inner_size() = 0;
  virtual result<platform::physical_position> outer_position() = 0;
  virtual result<bool> is_maximized() = 0;
  virtual result<bool> is_minimized() = 0;
  virtual result<bool> is_visible() = 0;
  virtual result<bool> is_decorated() = 0;
  virtual result<bool> is_fullscreen() = 0;
  // In the system's enumeration order.
  virtual result<std::vector<platform::monitor>> monitors() = 0;

  virtual status set_decorations(bool decorated) = 0;
  virtual status set_outer_position(platform::physical_position position) = 0;
  virtual status set_inner_size(platform::physical_size size) = 0;
  virtual status maximize() = 0;
  virtual status set_fullscreen(bool fullscreen) = 0;
  virtual status show() = 0;
  virtual status focus() = 0;
};

}  // namespace vandrel::shell
