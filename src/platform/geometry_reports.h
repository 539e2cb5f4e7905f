// What a window system that answers later reports about a window's geometry,
// turned into the layer's resized and moved events. Free of any window
// system, so that every such backend keeps the same rule and tests can script
// the reports.
//
// The layer promises what a window system that answers during the call gives
// (window.h): a request's effect is known when it returns, and resized and
// moved report the changes that nobody asked for through the shell, the
// user's and the window manager's. X with a window manager answers later and
// in its own order, as seen with icewm:
// - a move or resize is answered by configure reports some time after the
//   request returned, now and then after a report of the old geometry or of a
//   half-done one (the frame already maximized, the window not yet resized);
// - when the user maximizes through the window manager, the new size comes
//   first and the maximized state just after it; when the window asked for
//   it, the state comes first;
// - nothing is answered before the window manager has mapped the window.
//
// The rule:
// 1. A report is held until the window system has been quiet for
//   `quiet_time` (at most `longest_hold`, so that a drag still reports as it
//   goes) and then judged with the state the window shows at that moment: a
//   resize is delivered once the state that came with it is known.
// 2. Each of size and position is judged on its own. Equal to the one last
//   delivered or taken: no change.
// 3. Equal to the latest requested one: the request's answer, taken without
//   an event. A request to maximize or to enter or leave full screen is
//   answered, once for the size and once for the position, by the first
//   change reported while the window shows that state; the size and position
//   requested before it are then no longer awaited (they come back only when
//   the user leaves that state, and that is the user's change).
// 4. A request is awaited for `answer_time` from the moment the window system
//   can answer it (the window is mapped). After that a report equal to it is
//   a change again, so that a request the window manager ignored or altered
//   cannot hide a later move of the user.
// 5. Everything else is delivered: every move and resize of the user or the
//   window manager, also between the answers to requests.
#pragma once

#include <chrono>
#include <optional>

#include "platform/window.h"

namespace vandrel::platform {

// Inner size and outer position, physical pixels.
struct window_geometry {
  physical_size size;
  physical_position position;
  bool operator==(const window_geometry&) const = default;
};

// The window's state as the window system reports it.
struct window_modes {
  bool maximized = false;
  bool fullscreen = false;
  bool minimized = false;
};

enum class requested_mode { maximized, fullscreen, not_fullscreen };

// The events that one judged report gives, resized before moved.
struct geometry_changes {
  std::optional<physical_size> resized;
  std::optional<physical_position> moved;
  bool operator==(const geometry_changes&) const = default;
};

class geometry_reports {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr clock::duration quiet_time = std::chrono::milliseconds(50);
  static constexpr clock::duration longest_hold = std::chrono::milliseconds(250);
  static constexpr clock::duration answer_time = std::chrono::seconds(2);

  // `created`: the geometry the window was created with, which needs no event.
  explicit geometry_reports(window_geometry created) : known_(created) {}

  // Requests made through the shell, or by the backend's own placement.
  void request_position(physical_position position, clock::time_point now);
  void request_size(physical_size size, clock::time_point now);
  void request_mode(requested_mode mode, clock::time_point now);

  // The window was mapped (true) or unmapped. The awaiting of every request
  // starts again when the window is mapped.
  void mapped(bool on_screen, clock::time_point now);

  // A report from the window system; held until due().
  void report(window_geometry geometry, clock::time_point now);
  std::optional<clock::time_point> due() const;

  // Judges the held report with the state the window shows now (rule above).
  // Nothing when no report is held.
  geometry_changes settle(window_modes modes, clock::time_point now);

 private:
  template <class Value>
  struct awaited {
    Value value;
    std::optional<clock::time_point> until;  // none while the window cannot answer
  };
  struct awaited_mode {
    requested_mode mode;
    std::optional<clock::time_point> until;
    bool size_open = true;
    bool position_open = true;
  };

  std::optional<clock::time_point> deadline(clock::time_point now) const;
  void forget_expired(clock::time_point now);

  window_geometry known_;
  bool on_screen_ = false;
  std::optional<awaited<physical_size>> size_;
  std::optional<awaited<physical_position>> position_;
  std::optional<awaited_mode> mode_;

  std::optional<window_geometry> held_;
  clock::time_point held_since_{};
  clock::time_point last_report_{};
};

}  // namespace vandrel::platform
