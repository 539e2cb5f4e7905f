// The remembered geometry of one window, the bits that select which parts of
// it are applied and recorded, and the facility's shared state: the cache of
// records by window label and the lock held while a record is applied.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vandrel::shell {

// Sizes and positions in physical pixels; the position is the outer frame's.
struct saved_window_state {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // "x" before the last recorded move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const saved_window_state&) const = default;
};

// A stored record equal to this one counts as no record.
inline constexpr saved_window_state default_window_state{};

enum class state_flag : std::uint32_t {
  size = 1,
  position = 2,
  maximized = 4,
  visible = 8,
  decorations = 16,
  fullscreen = 32,
};

using state_flags = std::uint32_t;

inline constexpr state_flags all_state_flags = 63;

constexpr bool has_flag(state_flags flags, state_flag bit) {
  return (flags & static_cast<std::uint32_t>(bit)) != 0;
}

// Records by window label. Kept ordered so that the file comes out the same
// for the same cache.
using window_state_map = std::map<std::string, saved_window_state, std::less<>>;

struct geometry_cache {
  std::mutex lock;
  window_state_map records;
};

// Held while a saved record is applied to a window. The move and resize
// handlers only test it, and they run on the same thread as a restore started
// by window creation: unlike std::mutex::try_lock, try_lock here is defined for
// the owning thread and simply reports the lock as taken. It hides the events
// that a window system answering during the call delivers while the restore
// runs; one that answers later is kept by the window-shell layer instead, which
// never delivers the answers to the restore's requests (window_state.cpp).
class restore_lock {
 public:
  void lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
  }
  bool try_lock() {
    if (owner_.load() == std::this_thread::get_id()) return false;
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id());
    return true;
  }
  void unlock() {
    owner_.store(std::thread::id{});
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

// Everything the facility keeps for the run.
struct window_state_store {
  geometry_cache cache;
  restore_lock restoring;
};

}  // namespace vandrel::shell
