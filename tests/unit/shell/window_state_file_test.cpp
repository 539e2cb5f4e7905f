/*
 * Tests the reader and writer of the window-state file, a JSON object that maps each label to a
 * record of ten fields. The reader takes a record either as an object with the ten named keys in
 * any order, with unknown keys skipped, or as an array of the ten values in field order. It
 * accepts or rejects the whole text: one bad record, a duplicate key, an out-of-range or
 * non-integer number, a wrong type, bytes after the object, or nesting deeper than 128 rejects
 * everything. The writer emits a fixed indented layout with escaped labels, and the reader takes
 * that output back unchanged.
 */
#include "shell/window_state_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace vandrel::shell {
namespace {

// The field order is width, height, x, y, prev_x, prev_y, maximized, visible, decorated,
// fullscreen, the same order the array form and sample_object use.
constexpr saved_window_state sample{800, 600, 10, -20, 1, 2, false, true, true, false};

const std::string sample_object =
    R"({"width":800,"height":600,"x":10,"y":-20,"prev_x":1,"prev_y":2,)"
    R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false})";

// The sample record with one field's text replaced, e.g. with_field("width", "-1").
std::string with_field(const std::string& key, const std::string& value) {
  std::string text = sample_object;
  const std::string quoted = "\"" + key + "\":";
  // The search includes the quotes and colon, so "x" does not match inside "prev_x". The replaced
  // text runs up to the next comma or closing brace, which works because every sample value is a
  // plain scalar.
  const auto start = text.find(quoted) + quoted.size();
  const auto end = text.find_first_of(",}", start);
  return text.replace(start, end - start, value);
}

// Wraps a record under the label "main", the label that main_only expects.
std::string file_of(const std::string& record) { return R"({"main":)" + record + "}"; }

// `levels` nested arrays as an extra key's value inside the sample record: the
// file then nests 2 + levels deep.
std::string nested_extra(int levels) {
  // For nested_extra(2) the value is "[[]]". It goes right after the record's opening brace, so
  // the depth is 1 for the file, 1 for the record and 2 for the arrays, which is 4.
  std::string value = std::string(levels, '[') + std::string(levels, ']');
  std::string record = sample_object;
  record.insert(1, R"("deep":)" + value + ",");
  return file_of(record);
}

struct reader_case {
  std::string name;
  std::string text;
  // An empty optional means the reader must reject the text. Otherwise the reader must accept it
  // and return exactly this map.
  std::optional<window_state_map> expected;  // nothing: rejected
};

// gtest prints a parameter through PrintTo, so a failure shows the case name rather than the whole
// text.
void PrintTo(const reader_case& test, std::ostream* out) { *out << test.name; }

window_state_map main_only(saved_window_state record) { return {{"main", record}}; }

saved_window_state sample_with(auto change) {
  saved_window_state record = sample;
  change(record);
  return record;
}

std::vector<reader_case> reader_cases() {
  const auto rejected = std::nullopt;
  // The accepted cases pin down the ranges: width and height are unsigned 32-bit and may be zero,
  // while x, y, prev_x and prev_y are signed 32-bit. Escaped labels and key names are compared
  // after unescaping. The case escaped_key_names writes "width" with an escape and changes x to 3,
  // so the key is still matched as width. The nesting cases place the limit between 128 and 129
  // levels. The NUL cases cover bytes that an early-stopping parser would have hidden.
  return {
      // accepted
      {"empty_object", "{}", window_state_map{}},
      {"white_space_around", " \t\r\n{ }\n\n ", window_state_map{}},
      {"object_record", file_of(sample_object), main_only(sample)},
      {"keys_in_any_order",
       R"({"main":{"fullscreen":false,"decorated":true,"visible":true,"maximized":false,)"
       R"("prev_y":2,"prev_x":1,"y":-20,"x":10,"height":600,"width":800}})",
       main_only(sample)},
      {"array_record", R"({"main":[800,600,10,-20,1,2,false,true,true,false]})", main_only(sample)},
      {"extra_keys_skipped",
       file_of(R"({"note":null,"more":{"a":[1,2.5,"x",{"b":null}]},)" + sample_object.substr(1)),
       main_only(sample)},
      {"extra_key_after_fields",
       file_of(sample_object.substr(0, sample_object.size() - 1) + R"(,"z":"zz"})"),
       main_only(sample)},
      {"escaped_and_utf8_labels",
       R"({"ma\u0069n":)" + sample_object + R"(,"窗口\n":)" + sample_object + "}",
       window_state_map{{"main", sample}, {"窗口\n", sample}}},
      {"field_limits",
       R"({"main":[4294967295,0,-2147483648,2147483647,0,0,true,false,false,true]})",
       main_only({4294967295u, 0, -2147483648, 2147483647, 0, 0, true, false, false, true})},
      {"escaped_key_names", file_of(with_field("x", "3").replace(2, 5, R"(w\u0069dth)")),
       main_only(sample_with([](auto& r) { r.x = 3; }))},
      {"nesting_of_128", nested_extra(126), main_only(sample)},

      // rejected
      {"empty_file", "", rejected},
      {"only_white_space", " \n ", rejected},
      {"byte_order_mark", "\xEF\xBB\xBF{}", rejected},
      {"text_after_object", "{} x", rejected},
      // The parser on its own would stop at a NUL byte and accept what came before.
      {"nul_then_garbage_after_object", file_of(sample_object) + std::string("\0garbage", 8),
       rejected},
      {"nul_after_object", file_of(sample_object) + std::string(1, '\0'), rejected},
      {"nul_inside_label", std::string("{\"ma\0in\":", 10) + sample_object + "}", rejected},
      {"second_object", "{}{}", rejected},
      {"top_level_array", "[]", rejected},
      {"top_level_null", "null", rejected},
      {"top_level_number", "5", rejected},
      {"missing_key",
       file_of(R"({"width":800,"height":600,"x":10,"y":-20,"prev_x":1,"prev_y":2,)"
               R"("maximized":false,"visible":true,"decorated":true})"),
       rejected},
      {"duplicate_field", file_of(R"({"width":1,)" + sample_object.substr(1)), rejected},
      {"duplicate_extra_key", file_of(R"({"a":1,"a":1,)" + sample_object.substr(1)), rejected},
      {"array_of_nine", R"({"main":[800,600,10,-20,1,2,false,true,true]})", rejected},
      {"array_of_eleven", R"({"main":[800,600,10,-20,1,2,false,true,true,false,0]})", rejected},
      {"array_with_wrong_type", R"({"main":[800,600,10,-20,1,2,0,true,true,false]})", rejected},
      {"array_with_null", R"({"main":[800,600,null,-20,1,2,false,true,true,false]})", rejected},
      {"width_above_u32", file_of(with_field("width", "4294967296")), rejected},
      {"negative_width", file_of(with_field("width", "-1")), rejected},
      {"negative_height", file_of(with_field("height", "-600")), rejected},
      {"x_above_i32", file_of(with_field("x", "2147483648")), rejected},
      {"prev_y_below_i32", file_of(with_field("prev_y", "-2147483649")), rejected},
      {"number_beyond_64_bits", file_of(with_field("x", "99999999999999999999999")), rejected},
      {"fraction", file_of(with_field("width", "800.0")), rejected},
      {"exponent", file_of(with_field("height", "6e2")), rejected},
      {"null_number", file_of(with_field("y", "null")), rejected},
      {"null_boolean", file_of(with_field("visible", "null")), rejected},
      {"number_as_boolean", file_of(with_field("maximized", "0")), rejected},
      {"boolean_as_number", file_of(with_field("width", "true")), rejected},
      {"string_as_number", file_of(with_field("width", R"("800")")), rejected},
      {"object_as_field", file_of(with_field("x", "{}")), rejected},
      {"record_is_number", R"({"main":1})", rejected},
      {"record_is_null", R"({"main":null})", rejected},
      {"bad_record_beside_good", R"({"a":)" + sample_object + R"(,"b":[]})", rejected},
      {"nesting_of_129", nested_extra(127), rejected},
      {"trailing_comma", file_of(sample_object.substr(0, sample_object.size() - 1) + ",}"),
       rejected},
      {"comment", "// saved\n" + file_of(sample_object), rejected},
      {"invalid_utf8_label", "{\"\xC3\x28\":" + sample_object + "}", rejected},
      {"unquoted_label", "{main:" + sample_object + "}", rejected},
  };
}

class ReaderRules : public ::testing::TestWithParam<reader_case> {};

TEST_P(ReaderRules, AcceptsOrRejectsTheWholeFile) {
  const reader_case& test = GetParam();
  const auto records = read_window_state_file(test.text);
  // Comparing has_value first reports a wrong accept or reject as such before the record contents
  // are compared.
  ASSERT_EQ(records.has_value(), test.expected.has_value()) << test.text;
  if (records) {
    EXPECT_EQ(*records, *test.expected) << test.text;
  }
}

// The case name becomes the test name, so each name must be unique and use only letters, digits
// and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Files, ReaderRules, ::testing::ValuesIn(reader_cases()),
                         [](const auto& info) { return info.param.name; });

// An empty map gives the bare "{}", with no newline and no indentation.
TEST(WindowStateWriter, WritesAnEmptyMapAsBraces) { EXPECT_EQ(write_window_state_file({}), "{}"); }

TEST(WindowStateWriter, MatchesTheGoldenText) {
  const window_state_map records = {
      {"main", {1200, 800, -8, 0, 360, 140, true, false, true, false}},
      {"q\"\\\n\t\x01\x1f/é窗", {1, 2, 3, 4, 5, 6, false, true, false, true}},
  };
  const std::string golden =
      "{\n"
      "  \"main\": {\n"
      "    \"width\": 1200,\n"
      "    \"height\": 800,\n"
      "    \"x\": -8,\n"
      "    \"y\": 0,\n"
      "    \"prev_x\": 360,\n"
      "    \"prev_y\": 140,\n"
      "    \"maximized\": true,\n"
      "    \"visible\": false,\n"
      "    \"decorated\": true,\n"
      "    \"fullscreen\": false\n"
      "  },\n"
      "  \"q\\\"\\\\\\n\\t\\u0001\\u001f/é窗\": {\n"
      "    \"width\": 1,\n"
      "    \"height\": 2,\n"
      "    \"x\": 3,\n"
      "    \"y\": 4,\n"
      "    \"prev_x\": 5,\n"
      "    \"prev_y\": 6,\n"
      "    \"maximized\": false,\n"
      "    \"visible\": true,\n"
      "    \"decorated\": false,\n"
      "    \"fullscreen\": true\n"
      "  }\n"
      "}";
  EXPECT_EQ(write_window_state_file(records), golden);
  // Reading the golden text back gives the same map, so the writer stays within what the reader
  // accepts.
  EXPECT_EQ(read_window_state_file(golden), records);
}

TEST(WindowStateWriter, WritesTheExtremesThatTheReaderTakesBack) {
  const window_state_map records = {
      {"", {4294967295u, 0, -2147483648, 2147483647, -1, 0, false, false, false, false}}};
  const std::string text = write_window_state_file(records);
  // The writer prints the most negative x in full with its sign, and it prints width as an
  // unsigned value.
  EXPECT_NE(text.find("\"x\": -2147483648,"), std::string::npos);
  EXPECT_NE(text.find("\"width\": 4294967295,"), std::string::npos);
  EXPECT_EQ(read_window_state_file(text), records);
}

}  // namespace
}  // namespace vandrel::shell
