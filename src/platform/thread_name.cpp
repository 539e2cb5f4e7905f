// The names threads go by in fatal reports, free of any thread system: the
// backend names each thread it starts, and the process's first thread is the
// one that ran the static initialisers.
#include <thread>
#include <utility>

#include "platform/thread.h"

namespace vandrel::platform {
namespace {

thread_local std::string given_name;
const std::thread::id first_thread = std::this_thread::get_id();

}  // namespace

void name_current_thread(std::string name) { given_name = std::move(name); }

std::string current_thread_name() {
  if (!given_name.empty()) return given_name;
  return std::this_thread::get_id() == first_thread ? "main" : "<unnamed>";
}

}  // namespace vandrel::platform
