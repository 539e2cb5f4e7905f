// The single-instance facility: the first launch of a user holds the lock
// "<id>-sim" and serves the hand-off endpoint; a later launch hands its working
// directory and arguments to it and ends with exit code 0.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/instance.h"

namespace vandrel::shell {

inline constexpr std::string_view LOCK_SUFFIX = "-sim";
inline constexpr std::string_view WINDOW_CLASS_SUFFIX = "-sic";
inline constexpr std::string_view WINDOW_NAME_SUFFIX = "-siw";

// Message kinds: the current payload and the older "|"-separated one.
inline constexpr std::uint32_t HANDOFF_KIND = 1543;
inline constexpr std::uint32_t LEGACY_HANDOFF_KIND = 1542;

inline constexpr int FIND_TRIES = 40;
inline constexpr int FIND_PAUSE_MS = 25;
inline constexpr int SEND_TIMEOUT_MS = 10'000;

struct instance_names {
  std::string lock;                     // "<id>-sim"
  platform::handoff_endpoint endpoint;  // "<id>-sic", "<id>-siw"
};

instance_names instance_names_for(std::string_view app_identifier);

struct second_launch {
  std::string cwd;
  std::vector<std::string> args;  // the program path first
  bool operator==(const second_launch&) const = default;
};

// The working directory, then for each argument one 0x00 and the argument;
// bytes that are not valid UTF-8 become U+FFFD.
std::string encode_handoff_payload(std::string_view cwd, const std::vector<std::string>& args);

// What a message of `kind` carries; nothing for a kind other than the two above.
std::optional<second_launch> decode_handoff_payload(std::uint32_t kind, std::string_view payload);

using second_instance_callback = std::function<void(
    const platform::app_handle&, std::vector<std::string> args, std::string cwd)>;

// Register it first: its set-up either returns (first instance, the lock and
// endpoint then kept for the rest of the run) or hands off and ends the
// process with exit code 0.
platform::plugin make_single_instance_plugin(second_instance_callback on_second_instance);

}  // namespace vandrel::shell
