/*
 * Turns delayed geometry reports into resized and moved events. Request methods record what is
 * awaited, with a deadline that runs only while the window is mapped. report holds the latest
 * geometry until due(). settle then judges size and position against the last known values, the
 * awaited requests and an open mode request.
 */
#include "platform/geometry_reports.h"

#include <algorithm>

namespace vandrel::platform {
namespace {

bool shows(requested_mode mode, window_modes modes) {
  switch (mode) {
    case requested_mode::maximized:
      return modes.maximized;
    case requested_mode::fullscreen:
      return modes.fullscreen;
    case requested_mode::not_fullscreen:
      return !modes.fullscreen;
  }
  return false;
}

template <class Awaited, class Time>
bool expired(const std::optional<Awaited>& waiting, Time now) {
  // A request made while unmapped has no deadline and never expires.
  return waiting && waiting->until && *waiting->until < now;
}

}  // namespace

std::optional<geometry_reports::clock::time_point> geometry_reports::deadline(
    clock::time_point now) const {
  if (!on_screen_) return std::nullopt;
  return now + answer_time;
}

void geometry_reports::forget_expired(clock::time_point now) {
  if (expired(size_, now)) size_.reset();
  if (expired(position_, now)) position_.reset();
  if (expired(mode_, now)) mode_.reset();
}

// A request for what the window already is gets no answer: nothing is awaited.
void geometry_reports::request_position(physical_position position, clock::time_point now) {
  // A position equal to the known one counts as already reached only when no report is held,
  // because a held report may still change the known value.
  if (position == known_.position && !held_)
    position_.reset();
  else
    position_ = awaited<physical_position>{position, deadline(now)};
}

void geometry_reports::request_size(physical_size size, clock::time_point now) {
  if (size == known_.size && !held_)
    size_.reset();
  else
    size_ = awaited<physical_size>{size, deadline(now)};
}

void geometry_reports::request_mode(requested_mode mode, clock::time_point now) {
  mode_ = awaited_mode{mode, deadline(now)};
}

void geometry_reports::mapped(bool on_screen, clock::time_point now) {
  on_screen_ = on_screen;
  if (!on_screen) return;
  if (size_) size_->until = deadline(now);
  if (position_) position_->until = deadline(now);
  if (mode_) mode_->until = deadline(now);
}

void geometry_reports::report(window_geometry geometry, clock::time_point now) {
  if (!held_) held_since_ = now;
  held_ = geometry;
  last_report_ = now;
}

std::optional<geometry_reports::clock::time_point> geometry_reports::due() const {
  if (!held_) return std::nullopt;
  // Example: reports every 40 ms from time 0 never leave 50 ms of quiet, so the held report is due
  // at 250 ms.
  return std::min(last_report_ + quiet_time, held_since_ + longest_hold);
}

geometry_changes geometry_reports::settle(window_modes modes, clock::time_point now) {
  if (!held_) return {};
  const window_geometry reported = *held_;
  held_.reset();
  // Expired requests are dropped first, so a report equal to one of them is delivered as a change.
  forget_expired(now);

  const bool in_requested_mode = mode_ && shows(mode_->mode, modes);
  bool mode_answered = false;

  // One dimension: no change, the answer to its request or to the mode
  // request, or a change to deliver.
  const auto judge = [&](auto& known, auto value, auto& requested, bool& mode_open) {
    using value_type = decltype(value);
    std::optional<value_type> change;
    if (value == known) {
      if (requested && requested->value == value) requested.reset();
    } else if (requested && requested->value == value) {
      requested.reset();
    } else if (in_requested_mode && mode_open) {
      mode_open = false;
      mode_answered = true;
    } else {
      change = value;
    }
    known = value;
    return change;
  };

  // no_mode only gives judge something to bind; without a mode request in_requested_mode is false,
  // so it is never written.
  bool no_mode = false;
  geometry_changes changes;
  changes.resized = judge(known_.size, reported.size, size_, mode_ ? mode_->size_open : no_mode);
  changes.moved =
      judge(known_.position, reported.position, position_, mode_ ? mode_->position_open : no_mode);

  // Once the mode is answered, the earlier size and position requests are no longer awaited; the
  // mode request stays until both dimensions have answered it.
  if (mode_answered) {
    size_.reset();
    position_.reset();
    if (!mode_->size_open && !mode_->position_open) mode_.reset();
  }
  return changes;
}

}  // namespace vandrel::platform
