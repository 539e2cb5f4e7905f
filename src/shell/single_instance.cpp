#include "shell/single_instance.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/instance.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vandrel::shell {
namespace {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    pieces.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

second_launch from_pieces(std::vector<std::string> pieces) {
  second_launch launch;
  launch.cwd = std::move(pieces.front());
  launch.args.assign(std::make_move_iterator(pieces.begin() + 1),
                     std::make_move_iterator(pieces.end()));
  return launch;
}

// What the running instance keeps for the rest of the run. Members go in
// reverse order: the lock is released and closed before the endpoint is
// removed.
struct instance_lock {
  std::optional<platform::handoff_server> endpoint;
  std::optional<platform::named_lock> lock;
};

// The endpoint's receiver: a clone of the application handle and the callback.
struct handoff_target {
  platform::app_handle app;
  second_instance_callback callback;

  std::uint32_t operator()(std::uint32_t kind, std::string_view payload) const {
    if (auto launch = decode_handoff_payload(kind, payload))
      callback(app, std::move(launch->args), std::move(launch->cwd));
    return 1;
  }
};

[[noreturn]] void hand_off(const platform::app_handle& app, const instance_names& names) {
  for (int attempt = 1; attempt <= FIND_TRIES; ++attempt) {
    if (auto found = platform::find_handoff_server(names.endpoint)) {
      const std::string payload =
          encode_handoff_payload(platform::current_directory(), platform::process_arguments());
      (void)platform::send_handoff(std::move(*found), HANDOFF_KIND, payload,
                                   std::chrono::milliseconds(SEND_TIMEOUT_MS));
      break;
    }
    if (attempt < FIND_TRIES) std::this_thread::sleep_for(std::chrono::milliseconds(FIND_PAUSE_MS));
  }
  platform::exit_process(app, 0);
}

}  // namespace

instance_names instance_names_for(std::string_view app_identifier) {
  const std::string id(app_identifier);
  return {id + std::string(LOCK_SUFFIX),
          {id + std::string(WINDOW_CLASS_SUFFIX), id + std::string(WINDOW_NAME_SUFFIX)}};
}

std::string encode_handoff_payload(std::string_view cwd, const std::vector<std::string>& args) {
  std::string payload = platform::to_valid_utf8(cwd);
  for (const std::string& arg : args) {
    payload += '\0';
    payload += platform::to_valid_utf8(arg);
  }
  return payload;
}

std::optional<second_launch> decode_handoff_payload(std::uint32_t kind, std::string_view payload) {
  switch (kind) {
    case HANDOFF_KIND:
      return from_pieces(split(platform::to_valid_utf8(payload), '\0'));
    case LEGACY_HANDOFF_KIND:
      return from_pieces(
          split(platform::to_valid_utf8(payload.substr(0, payload.find('\0'))), '|'));
    default:
      return std::nullopt;
  }
}

platform::plugin make_single_instance_plugin(second_instance_callback on_second_instance) {
  auto kept = std::make_shared<instance_lock>();
  platform::plugin facility;
  facility.name = "single-instance";
  facility.setup = [kept,
                    callback = std::move(on_second_instance)](const platform::app_handle& app) {
    const instance_names names = instance_names_for(platform::runtime_of(app).app_identifier);
    platform::lock_attempt attempt = platform::create_named_lock(names.lock);
    if (attempt.state == platform::lock_attempt::outcome::already_held) hand_off(app, names);

    // First instance, also when the lock could not be made at all. Without an
    // endpoint the shell runs all the same; later launches then find nothing.
    // Either shortfall means that a later launch may start a second shell, so
    // it is said on standard error.
    if (attempt.state == platform::lock_attempt::outcome::failed)
      std::fprintf(stderr, "single instance: cannot take the lock %s (%s); running without it\n",
                   names.lock.c_str(), attempt.failure.c_str());
    kept->lock = std::move(attempt.lock);
    auto endpoint = platform::start_handoff_server(
        names.endpoint, handoff_target{platform::clone_app_handle(app), callback});
    if (endpoint)
      kept->endpoint = std::move(*endpoint);
    else
      std::fprintf(
          stderr, "single instance: cannot serve %s (%s); later launches will not reach this one\n",
          names.endpoint.window_name.c_str(), endpoint.error().message.c_str());
  };
  return facility;
}

}  // namespace vandrel::shell
