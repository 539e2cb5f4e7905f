// Popup menus and the notification-area icon.
//
// Contract shared by every backend: the icon is put where the desktop shows
// it and kept there for the run, also when the desktop's tray goes away and
// comes back. Its events reach on_icon_event with the icon's id; a chosen menu
// item reaches every menu-event handler with the item's id, whichever way the
// desktop shows the menu.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/image.h"
#include "platform/result.h"

namespace vandrel::platform {

class menu_item {
 public:
  struct impl;
  explicit menu_item(std::shared_ptr<impl> state) : state_(std::move(state)) {}
  impl& state() const { return *state_; }

 private:
  std::shared_ptr<impl> state_;
};

class menu {
 public:
  struct impl;
  explicit menu(std::shared_ptr<impl> state) : state_(std::move(state)) {}
  impl& state() const { return *state_; }

 private:
  std::shared_ptr<impl> state_;
};

class tray_icon {
 public:
  struct impl;
  explicit tray_icon(std::shared_ptr<impl> state) : state_(std::move(state)) {}
  impl& state() const { return *state_; }

 private:
  std::shared_ptr<impl> state_;
};

struct menu_event {
  std::string id;
};

struct tray_icon_event {
  enum class kind { click, double_click, enter, move, leave };
  enum class mouse_button { left, right, middle };
  enum class button_state { up, down };
  kind type = kind::click;
  std::string id;
  double cursor_x = 0;
  double cursor_y = 0;
  std::int32_t rect_x = 0;
  std::int32_t rect_y = 0;
  std::uint32_t rect_width = 0;
  std::uint32_t rect_height = 0;
  mouse_button button = mouse_button::left;  // click and double_click
  button_state state = button_state::up;     // click
};

using menu_event_handler = std::function<void(const app_handle&, const menu_event&)>;
using tray_icon_event_handler = std::function<void(const app_handle&, const tray_icon_event&)>;

struct tray_icon_attributes {
  std::string id;
  rgba_image icon;
  // The same picture at other sizes, for tray hosts that draw the icon at a
  // size of their own; may be empty.
  std::vector<rgba_image> other_sizes;
  std::string tooltip;
  std::optional<menu> popup_menu;
  bool menu_on_left_click = false;   // the menu always opens on a right-button release
  menu_event_handler on_menu_event;  // every menu event of the application
  tray_icon_event_handler on_icon_event;
};

result<menu_item> new_menu_item(const app_handle& app, std::string id, std::string text,
                                bool enabled, std::optional<std::string> accelerator);
result<menu> new_menu(const app_handle& app, const std::vector<menu_item>& items);
// The shell keeps the icon and its handlers until the process ends.
result<tray_icon> build_tray_icon(const app_handle& app, tray_icon_attributes attributes);

}  // namespace vandrel::platform
