/*
 * Reads JSON text into a tree of JsonValue and writes text out as a quoted JSON string. parse_json
 * runs a Parser once: its methods call each other recursively, choose by the next byte and move
 * one shared position forward. A failure passes back up as false, leaving the reason and the
 * position for the error message. Numbers stay as their source text until integer() converts them.
 */
#include "tools/sim/json.h"

#include <charconv>
#include <cstdio>

#include "platform/utf8.h"

namespace sim {

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 where none starts.
std::size_t utf8_length(const std::string& s, std::size_t i) {
  const platform::Utf8Char c = platform::decode_utf8(s, i);
  return c.well_formed ? c.length : 0;
}

void append_u_escape(std::string& out, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", value & 0xFFFFu);
  out += buf;
}

// Keeps a reference to the text, which must outlive it, and never resets its position, so one
// Parser reads one document. Each reading method starts at the first byte of its item and on
// success stops just past the last.
class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}

  std::optional<JsonValue> document(std::string* error) {
    JsonValue v;
    skip_space();
    bool ok = value(v, 0);
    if (ok) {
      skip_space();
      // A document is exactly one value: `1 2` stops here at byte 2.
      if (pos_ != s_.size()) ok = fail("text after the value");
    }
    if (!ok) {
      if (error != nullptr) {
        *error = why_ + " at byte " + std::to_string(pos_);
      }
      return std::nullopt;
    }
    return v;
  }

 private:
  static constexpr int kMaxDepth = 512;

  bool fail(const char* why) {
    if (why_.empty()) why_ = why;
    return false;
  }
  bool at_end() const { return pos_ >= s_.size(); }
  // The '\0' at the end matches none of the characters the callers look for, so they need no end
  // check of their own.
  char peek() const { return at_end() ? '\0' : s_[pos_]; }

  void skip_space() {
    while (!at_end() && (s_[pos_] == ' ' || s_[pos_] == '\t' ||
                         s_[pos_] == '\n' || s_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool literal(const char* word) {
    std::string w(word);
    // Near the end compare() sees a shorter tail, which is unequal, so a cut-off word fails
    // without reading past the text.
    if (s_.compare(pos_, w.size(), w) != 0) return fail("unknown literal");
    pos_ += w.size();
    return true;
  }

  bool value(JsonValue& v, int depth) {
    // Bounds the recursion, and with it the stack: a value inside 512 containers is read, one
    // inside 513 is refused.
    if (depth > kMaxDepth) return fail("nested too deeply");
    switch (peek()) {
      case '{':
        return object(v, depth);
      case '[':
        return array(v, depth);
      case '"':
        v.kind = JsonValue::Kind::kString;
        return string(v.text);
      case 't':
        v.kind = JsonValue::Kind::kBool;
        v.boolean = true;
        return literal("true");
      case 'f':
        v.kind = JsonValue::Kind::kBool;
        v.boolean = false;
        return literal("false");
      case 'n':
        v.kind = JsonValue::Kind::kNull;
        return literal("null");
      default:
        // Any other byte, and the end of the text, lands here and fails as "expected a value"
        // unless a number starts.
        return number(v);
    }
  }

  bool object(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::kObject;
    ++pos_;  // '{'
    skip_space();
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      // Also reached after a comma, so a comma before the closing brace is refused.
      if (peek() != '"') return fail("expected a member name");
      std::string name;
      if (!string(name)) return false;
      skip_space();
      if (peek() != ':') return fail("expected ':'");
      ++pos_;
      skip_space();
      JsonValue member;
      if (!value(member, depth + 1)) return false;
      // Repeated names are all kept in source order; find() returns the first.
      v.members.emplace_back(std::move(name), std::move(member));
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      return fail("expected ',' or '}'");
    }
  }

  bool array(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::kArray;
    ++pos_;  // '['
    skip_space();
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      JsonValue item;
      if (!value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      return fail("expected ',' or ']'");
    }
  }

  // Each digit shifts the earlier ones up four bits: 00e9 goes 0, 0, 0xe, 0xe9.
  bool hex4(std::uint32_t& out) {
    if (pos_ + 4 > s_.size()) return fail("short \\u escape");
    out = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') {
        out |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail("bad \\u escape");
      }
    }
    return true;
  }

  bool string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (at_end()) return fail("unterminated string");
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character in a string");
      if (c != '\\') {
        // Takes a whole character at a time, so a malformed or cut-off sequence is refused instead
        // of copied in part.
        std::size_t n = utf8_length(s_, pos_);
        if (n == 0) return fail("invalid UTF-8 in a string");
        out.append(s_, pos_, n);
        pos_ += n;
        continue;
      }
      ++pos_;
      if (at_end()) return fail("unterminated string");
      char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp;
          if (!hex4(cp)) return false;
          // A low half may only follow a high half, which the next branch consumes together with
          // it.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low;
            if (s_.compare(pos_, 2, "\\u") != 0) return fail("lone surrogate");
            pos_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          platform::append_utf8(out, cp);
          break;
        }
        default:
          return fail("unknown escape");
      }
    }
  }

  bool number(JsonValue& v) {
    v.kind = JsonValue::Kind::kNumber;
    std::size_t start = pos_;
    // Returns how many digits it passed, so 0 means a required digit is missing.
    auto digits = [&] {
      std::size_t from = pos_;
      while (!at_end() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    if (peek() == '-') ++pos_;
    // A leading zero stands alone: in `012` the number ends after the 0 and the caller refuses the
    // rest.
    if (peek() == '0') {
      ++pos_;
    } else if (digits() == 0) {
      return fail("expected a value");
    }
    if (peek() == '.') {
      ++pos_;
      if (digits() == 0) return fail("expected digits after '.'");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (digits() == 0) return fail("expected an exponent");
    }
    // Keeping the source text loses no precision, whatever the number's size.
    v.text = s_.substr(start, pos_ - start);
    return true;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
  std::string why_;
};

}  // namespace

std::string json_string(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        // Goes on with the outer loop; only bytes that leave the switch by `break` reach the
        // checks below.
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      append_u_escape(out, c);
      ++i;
      continue;
    }
    std::size_t n = utf8_length(text, i);
    if (n == 0) {
      // Not UTF-8: the byte stands for its Latin-1 character.
      append_u_escape(out, c);
      ++i;
      continue;
    }
    out.append(text, i, n);
    i += n;
  }
  out += '"';
  return out;
}

// Gives null both for a missing name and for a value that is not an object. The pointer leads into
// this value's own members, so it lasts only while they are unchanged.
const JsonValue* JsonValue::find(const std::string& name) const {
  if (kind != Kind::kObject) return nullptr;
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::optional<std::int64_t> JsonValue::integer() const {
  if (kind != Kind::kNumber) return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed and fit 64 bits: `1.0` and `1e3` stop early and give nothing,
  // even though their values are whole.
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return v;
}

// `error` may be null and is written only on failure.
std::optional<JsonValue> parse_json(const std::string& text,
                                    std::string* error) {
  return Parser(text).document(error);
}

}  // namespace sim
