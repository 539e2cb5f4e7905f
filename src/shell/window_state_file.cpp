/*
 * Turns the cache of window records into the file's JSON text and back. The writer builds the text
 * by hand, in map order, with the ten fields in field_names order. The reader streams the text
 * through nlohmann-json's SAX parser into strict_reader. Its place state moves from the top object
 * into one record at a time and back, and the first callback that returns false rejects the file.
 * Each record starts as the default and is stored only once all ten fields are set, so a half-read
 * record never reaches the map.
 */
#include "shell/window_state_file.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace vandrel::shell {
namespace {

// A name's index here is the field's index everywhere: set_field's cases, the bits of filled_, an
// array record's positions and the writer's order, so all four must change together.
constexpr std::array<std::string_view, 10> field_names = {
    "width",  "height",    "x",       "y",         "prev_x",
    "prev_y", "maximized", "visible", "decorated", "fullscreen"};

// Every brace or bracket counts, skipped containers included; the top object is level 1 and a
// record is level 2.
constexpr int max_depth = 128;

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xF];
        } else {
          out += c;  // UTF-8 is written as it is
        }
    }
  }
  out += '"';
}

// The value text is copied as given, so it must already be valid JSON; only the last field has no
// comma.
void append_field(std::string& out, std::string_view name, const std::string& value, bool last) {
  out += "    ";
  append_json_string(out, name);
  out += ": ";
  out += value;
  out += last ? "\n" : ",\n";
}

std::string text_of(bool value) { return value ? "true" : "false"; }

// One scalar of the file, as the SAX parser hands it over.
struct scalar {
  enum class kind { non_negative, negative, boolean, other } type = kind::other;
  std::uint64_t magnitude = 0;    // non_negative
  std::int64_t signed_value = 0;  // negative (or "-0")
  bool flag = false;
};

// Only integers that fit Int exactly pass. For the uint32 width, any negative value fails the min
// test; for the int32 x, 2147483648 exceeds the max. Booleans and other scalars fail, and out is
// untouched on failure.
template <class Int>
bool to_int(const scalar& value, Int& out) {
  if (value.type == scalar::kind::non_negative) {
    if (value.magnitude > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return false;
    out = static_cast<Int>(value.magnitude);
    return true;
  }
  if (value.type == scalar::kind::negative) {
    if (value.signed_value < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        value.signed_value > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
      return false;
    out = static_cast<Int>(value.signed_value);
    return true;
  }
  return false;
}

bool to_bool(const scalar& value, bool& out) {
  if (value.type != scalar::kind::boolean) return false;
  out = value.flag;
  return true;
}

// Fields 0 to 5 are the integers and 6 to 9 are the flags; false here rejects the whole file.
bool set_field(saved_window_state& record, std::size_t index, const scalar& value) {
  switch (index) {
    case 0:
      return to_int(value, record.width);
    case 1:
      return to_int(value, record.height);
    case 2:
      return to_int(value, record.x);
    case 3:
      return to_int(value, record.y);
    case 4:
      return to_int(value, record.prev_x);
    case 5:
      return to_int(value, record.prev_y);
    case 6:
      return to_bool(value, record.maximized);
    case 7:
      return to_bool(value, record.visible);
    case 8:
      return to_bool(value, record.decorated);
    case 9:
      return to_bool(value, record.fullscreen);
    default:
      return false;
  }
}

// Streams the file through nlohmann-json's SAX interface; any callback that
// returns false rejects the whole file.
class strict_reader {
 public:
  using json = nlohmann::json;

  // Filled as each record closes. A later record with the same label replaces an earlier one,
  // since only the keys inside a record are checked for repeats.
  window_state_map records;
  bool finished = false;

  bool null() { return on_scalar({}); }
  bool boolean(bool value) { return on_scalar({scalar::kind::boolean, 0, 0, value}); }
  bool number_integer(json::number_integer_t value) {
    if (value >= 0) return on_scalar({scalar::kind::non_negative, std::uint64_t(value), 0, false});
    return on_scalar({scalar::kind::negative, 0, value, false});
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return on_scalar({scalar::kind::non_negative, value, 0, false});
  }
  // Fractions, exponents and integers too large for 64 bits all land here.
  bool number_float(json::number_float_t, const json::string_t&) { return on_scalar({}); }
  bool string(json::string_t&) { return on_scalar({}); }
  bool binary(json::binary_t&) { return on_scalar({}); }

  bool start_object(std::size_t) { return on_open(true); }
  bool start_array(std::size_t) { return on_open(false); }
  bool end_object() { return on_close(); }
  bool end_array() { return on_close(); }

  // Inside a skipped container, keys are ignored. At the top, a key is the label of the record
  // that follows. Inside a record object, a repeated key rejects the file, and an unknown key
  // leaves expected_ at skip_value so that its value is passed over.
  bool key(json::string_t& name) {
    if (skip_from_ != 0) return true;
    if (at_ == place::top) {
      label_ = name;
      return true;
    }
    // place::record_object
    if (!seen_keys_.insert(name).second) return false;
    expected_ = skip_value;
    for (std::size_t i = 0; i < field_names.size(); ++i)
      if (field_names[i] == name) expected_ = static_cast<int>(i);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  enum class place { start, top, record_object, record_array, done };
  static constexpr int skip_value = -1;

  // In an object, the bit is set before the value is checked; a bad value ends the parse anyway.
  // In an array, position picks the field, and an eleventh value is rejected.
  bool on_scalar(const scalar& value) {
    if (skip_from_ != 0) return true;
    if (at_ == place::record_object) {
      if (expected_ == skip_value) return true;
      filled_.set(static_cast<std::size_t>(expected_));
      return set_field(record_, static_cast<std::size_t>(expected_), value);
    }
    if (at_ == place::record_array) {
      const std::size_t index = array_count_++;
      if (index >= field_names.size()) return false;
      return set_field(record_, index, value);
    }
    return false;  // a bare value at the top, or a label whose value is no record
  }

  // depth_ rises even inside skipped containers, so the limit holds there too. Only an object may
  // open the file, and each container under a label starts a fresh default record. Inside a record
  // object, a container is allowed only as an unknown key's value, and it is then skipped to its
  // close. A container inside an array record or after the top object rejects the file.
  bool on_open(bool object) {
    if (++depth_ > max_depth) return false;
    if (skip_from_ != 0) return true;
    switch (at_) {
      case place::start:
        if (!object) return false;
        at_ = place::top;
        return true;
      case place::top:
        at_ = object ? place::record_object : place::record_array;
        record_ = default_window_state;
        seen_keys_.clear();
        filled_.reset();
        array_count_ = 0;
        return true;
      case place::record_object:
        if (expected_ != skip_value) return false;  // a field holds no container
        skip_from_ = depth_;
        return true;
      default:
        return false;
    }
  }

  // Only the close at the skipped container's own depth ends a skip. An object record needs all
  // ten bits of filled_, and an array record needs exactly ten values, before it is stored under
  // its label.
  bool on_close() {
    if (skip_from_ != 0) {
      if (depth_ == skip_from_) skip_from_ = 0;
      --depth_;
      return true;
    }
    --depth_;
    switch (at_) {
      case place::record_object:
        if (!filled_.all()) return false;
        break;
      case place::record_array:
        if (array_count_ != field_names.size()) return false;
        break;
      case place::top:
        at_ = place::done;
        finished = true;
        return true;
      default:
        return false;
    }
    records.insert_or_assign(label_, record_);
    at_ = place::top;
    return true;
  }

  place at_ = place::start;
  int depth_ = 0;
  int skip_from_ = 0;  // depth of the skipped container being passed over, or 0
  std::string label_;
  saved_window_state record_;
  std::set<std::string, std::less<>> seen_keys_;
  std::bitset<10> filled_;
  int expected_ = skip_value;
  std::size_t array_count_ = 0;
};

}  // namespace

// left makes only the last record's brace go without a comma. With two records, the first ends "
// },\n" and the second "  }\n".
std::string write_window_state_file(const window_state_map& records) {
  if (records.empty()) return "{}";
  std::string out = "{\n";
  std::size_t left = records.size();
  for (const auto& [label, record] : records) {
    out += "  ";
    append_json_string(out, label);
    out += ": {\n";
    append_field(out, field_names[0], std::to_string(record.width), false);
    append_field(out, field_names[1], std::to_string(record.height), false);
    append_field(out, field_names[2], std::to_string(record.x), false);
    append_field(out, field_names[3], std::to_string(record.y), false);
    append_field(out, field_names[4], std::to_string(record.prev_x), false);
    append_field(out, field_names[5], std::to_string(record.prev_y), false);
    append_field(out, field_names[6], text_of(record.maximized), false);
    append_field(out, field_names[7], text_of(record.visible), false);
    append_field(out, field_names[8], text_of(record.decorated), false);
    append_field(out, field_names[9], text_of(record.fullscreen), true);
    out += --left == 0 ? "  }\n" : "  },\n";
  }
  out += "}";
  return out;
}

std::optional<window_state_map> read_window_state_file(std::string_view text) {
  // The parser would step over a byte-order mark by itself, and it takes a NUL
  // byte for the end of the text. JSON never holds a raw NUL, so one anywhere
  // (after the closing brace too) rejects the file.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  strict_reader reader;
  try {
    // Strict mode rejects anything but white space after the top object, and comments are not
    // accepted.
    if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true,
                                   false))
      return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  // Only the close of the top object sets finished.
  if (!reader.finished) return std::nullopt;
  return std::move(reader.records);
}

}  // namespace vandrel::shell
