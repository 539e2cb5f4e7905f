// The records of the permission manifests: which permissions each command
// group declares, and its default set.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::context {

// A text-keyed map in byte order, a key that is a prefix of another first.
// std::string's ordering goes through char_traits<char>, which compares as
// unsigned char, so bytes from 0x80 up sort after ASCII.
template <class T>
using sorted_map = std::map<std::string, T, std::less<>>;

// Inserting under a key already present keeps one entry, with the new value.
template <class T>
void insert_entry(sorted_map<T>& map, std::string key, T value) {
  map.insert_or_assign(std::move(key), std::move(value));
}

// A scope value or schema, kept as its JSON text. Nothing in the table has one.
struct json_value {
  std::string json;
  friend bool operator==(const json_value&, const json_value&) = default;
};

// "core", "core:<group>" or a plug-in's registered name.
using manifest_key = std::string;

struct permission {
  std::string identifier;  // "allow-<hyphen form>" or "deny-<hyphen form>"
  std::optional<std::uint64_t> version;
  std::optional<std::string> description;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<std::vector<json_value>> allow_scopes;
  std::optional<std::vector<json_value>> deny_scopes;
  std::optional<std::vector<std::uint8_t>> platforms;
  friend bool operator==(const permission&, const permission&) = default;
};

struct permission_set {
  std::string identifier;
  std::string description;           // present, and empty in every set here
  std::vector<std::string> members;  // stored order, not sorted
  friend bool operator==(const permission_set&, const permission_set&) = default;
};

struct permission_manifest {
  std::optional<permission_set> default_set;
  sorted_map<permission> permissions;
  sorted_map<permission_set> named_sets;
  std::optional<json_value> scope_schema;
  friend bool operator==(const permission_manifest&, const permission_manifest&) = default;
};

inline constexpr std::string_view ALLOW_PREFIX = "allow-";
inline constexpr std::string_view DENY_PREFIX = "deny-";
inline constexpr std::string_view CORE_MANIFEST = "core";
inline constexpr std::string_view CORE_GROUP_PREFIX = "core:";
inline constexpr std::string_view DEFAULT_SET = "default";

// A command name with every "_" written as "-".
std::string hyphen_form(std::string_view command);

// The group or plug-in name that command keys carry for a manifest: the key
// without its "core:" prefix.
std::string_view plugin_name_of(std::string_view key);

// The two permissions of one command, by the naming rules.
permission allow_permission(std::string_view command);
permission deny_permission(std::string_view command);

}  // namespace vandrel::context
