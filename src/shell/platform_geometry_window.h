// A platform window seen through the facility's window interface.
#pragma once

#include "platform/window.h"
#include "shell/geometry_window.h"

namespace vandrel::shell {

// Final implementation of geometry_window over one platform window handle;
// platform_geometry_window.cpp defines the overrides.
class platform_geometry_window final : public geometry_window {
 public:
  // Explicit, so a window handle never turns into this class implicitly; the handle is taken by
  // value and moved into window_.
  explicit platform_geometry_window(platform::window_handle window) : window_(std::move(window)) {}

  result<platform::physical_size> inner_size() override;
  result<platform::physical_position> outer_position() override;
  result<bool> is_maximized() override;
  result<bool> is_minimized() override;
  result<bool> is_visible() override;
  result<bool> is_decorated() override;
  result<bool> is_fullscreen() override;
  result<std::vector<platform::monitor>> monitors() override;

  status set_decorations(bool decorated) override;
  status set_outer_position(platform::physical_position position) override;
  status set_inner_size(platform::physical_size size) override;
  status maximize() override;
  status set_fullscreen(bool fullscreen) override;
  status show() override;
  status focus() override;

 private:
  // The only state, and every override hands it to the platform.
  platform::window_handle window_;
};

}  // namespace vandrel::shell
