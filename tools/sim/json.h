// A little JSON: the string escaping the simulator writes its state with, and
// a strict reader for the tools and tests that read that state back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// `text` as a quoted JSON string. Valid UTF-8 passes through unchanged;
// quote, backslash and every control character (and DEL) are escaped; a byte
// that is not part of a valid UTF-8 sequence becomes the character of its
// Latin-1 value, \u00XX (the way the canvas draws such bytes too). Overlong
// forms, surrogates and code points past U+10FFFF count as invalid.
std::string json_string(const std::string& text);

struct JsonMember;

// A parsed JSON value. Numbers keep their text, so integers of any size come
// back exactly; objects keep their members in the order of the text.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // the number's literal text, or the string's UTF-8
  std::vector<JsonValue> items;
  // A pair of a value not yet complete here is refused by clang's library
  // checks, so the members are a struct of their own with the same names.
  std::vector<JsonMember> members;

  bool is(Kind k) const { return kind == k; }
  // The member `name` of an object; null when absent or not an object.
  const JsonValue* find(const std::string& name) const;
  // The number as a 64-bit integer; nullopt unless it is an integer literal
  // that fits.
  std::optional<std::int64_t> integer() const;
};

struct JsonMember {
  JsonMember(std::string name, JsonValue value)
      : first(std::move(name)), second(std::move(value)) {}
  std::string first;
  JsonValue second;
};

// Parses one JSON text (surrounding white space allowed, nothing else).
// Returns nullopt for anything that is not valid JSON; `error` then says
// where and why. Strings may hold \u escapes of any code point (paired
// surrogates joined); a lone surrogate escape is an error.
std::optional<JsonValue> parse_json(const std::string& text,
                                    std::string* error = nullptr);

}  // namespace sim
