#include "platform/page_call.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace vandrel::platform {
namespace {

using json = nlohmann::json;

constexpr std::string_view plugin_prefix = "plugin:";

// One pass over a message that builds nothing: it counts the nesting depth and
// stops past the bound, and keeps the string values of the top-level "key" and
// "cmd". nlohmann's parser itself keeps its nesting on a heap stack, so only a
// value built from the text could recurse (its copy, its dump); none is built
// here, and the second pass runs only on text known to be within the depth.
class message_scan final : public json::json_sax_t {
 public:
  bool too_deep = false;
  bool is_object = false;
  std::optional<std::string> key_value;
  std::optional<std::string> command_value;

  bool null() override { return top_level_value(nullptr); }
  bool boolean(bool) override { return top_level_value(nullptr); }
  bool number_integer(number_integer_t) override { return top_level_value(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return top_level_value(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return top_level_value(nullptr); }
  bool string(string_t& value) override { return top_level_value(&value); }
  bool binary(binary_t&) override { return top_level_value(nullptr); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) is_object = true;
    return open();
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) member_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open() {
    // A container as the value of a top-level member: that member is no string.
    if (depth_ == 1) top_level_value(nullptr);
    if (++depth_ > page_call_max_depth) {
      too_deep = true;
      return false;
    }
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  // The last of duplicate members counts, as when the text is read into a value.
  bool top_level_value(const std::string* text) {
    if (depth_ != 1) return true;
    std::optional<std::string> value;
    if (text != nullptr) value = *text;
    if (member_ == "key") key_value = std::move(value);
    if (member_ == "cmd") command_value = std::move(value);
    return true;
  }

  std::size_t depth_ = 0;
  std::string member_;
};

page_call_decision refusal(std::string message) {
  return {page_call_decision::kind::refuse, std::move(message), {}, {}};
}

}  // namespace

std::expected<page_call_message, page_call_drop> read_page_call(std::string_view text,
                                                                std::string_view run_key) {
  if (text.size() > page_call_max_bytes) return std::unexpected(page_call_drop::over_bounds);
  message_scan scan;
  const bool well_formed = json::sax_parse(text, &scan);
  if (scan.too_deep) return std::unexpected(page_call_drop::over_bounds);
  if (!well_formed || !scan.is_object || scan.key_value != run_key)
    return std::unexpected(page_call_drop::wrong_key);

  page_call_message call;
  call.key = std::move(*scan.key_value);
  call.command = std::move(scan.command_value).value_or("");
  call.args_json = "{}";
  const json message = json::parse(text, nullptr, false);
  if (auto args = message.find("args"); args != message.end()) call.args_json = args->dump();
  return call;
}

page_call_decision decide_page_call(std::string_view run_key, const page_call_message& call,
                                    const page_call_origin& origin, const page_call_check& check,
                                    const std::vector<plugin>& plugins,
                                    const command_group_map& groups) {
  if (call.key != run_key) return {};

  const std::string& command = call.command;
  if (command == channel_fetch_command) return {page_call_decision::kind::channel_fetch};

  if (!check || !check(command, origin))
    return refusal("Command " + command + " not allowed by ACL");

  // The application registers no commands of its own.
  if (!command.starts_with(plugin_prefix)) return refusal("Command " + command + " not found");

  const std::string_view rest = std::string_view(command).substr(plugin_prefix.size());
  const std::size_t bar = rest.find('|');
  const std::string_view name = rest.substr(0, bar);
  std::string_view part = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  part = part.substr(0, part.find('|'));

  for (const plugin& facility : plugins) {
    if (facility.name != name) continue;
    if (!facility.commands.contains(std::string(part)))
      return refusal("Command " + std::string(part) + " not found");
    return {page_call_decision::kind::plugin, {}, std::string(name), std::string(part)};
  }
  if (auto group = groups.find(name); group != groups.end()) {
    if (!group->second.contains(std::string(part)))
      return refusal("Command " + std::string(part) + " not found");
    return {page_call_decision::kind::group, {}, std::string(name), std::string(part)};
  }
  return refusal("plugin " + std::string(name) + " not found");
}

}  // namespace vandrel::platform
