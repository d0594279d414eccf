/*
 * Turns script text into a list of holds sorted by frame, and looks up the keys held at a given
 * frame. parse_key_script cuts each line into words, reads the first with parse_count and the
 * others with key_script_code, and stops at the first bad line. The strictly rising frames it
 * enforces are what lets keys_at use a binary search.
 */
#include "platform/key_script.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/host.h"

namespace plat {

// A plain decimal number 0..max, nothing else around it.
std::optional<std::int64_t> parse_count(const std::string& text,
                                        std::int64_t max) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // On overflow from_chars leaves v at 0, so without the ec check a number too long for 64 bits
  // would pass as 0.
  if (ec != std::errc() || end != text.data() + text.size() || v > max) {
    return std::nullopt;
  }
  return v;
}

std::optional<int> key_script_code(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  struct Named {
    const char* name;
    int vk;
  };
  static const Named kKeys[] = {
      {"A", plat::VK_A},           {"Z", plat::VK_Z},
      {"SPACE", plat::VK_SPACE},   {"SHIFT", plat::VK_SHIFT},
      {"RETURN", plat::VK_RETURN}, {"TAB", plat::VK_TAB},
  };
  for (const Named& k : kKeys) {
    if (name == k.name) return k.vk;
  }
  return std::nullopt;
}

const std::set<int>& keys_at(const std::vector<KeyHold>& holds,
                             std::int64_t frame) {
  // Static, so the returned reference outlives the call; the other return refers into `holds`.
  static const std::set<int> kNone;
  // Finds the first hold that starts after `frame`: with holds at 0, 10 and 20, frame 10 gives the
  // one at 20, and the step back lands on 10.
  auto after = std::upper_bound(
      holds.begin(), holds.end(), frame,
      [](std::int64_t f, const KeyHold& h) { return f < h.frame; });
  if (after == holds.begin()) return kNone;
  return std::prev(after)->keys;
}

bool parse_key_script(const std::string& text, std::vector<KeyHold>& out,
                      std::string& error) {
  std::vector<KeyHold> holds;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) {
      line.erase(hash);
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    auto blank = [](char c) {
      return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    };
    while (i < line.size()) {
      while (i < line.size() && blank(line[i])) ++i;
      std::size_t from = i;
      while (i < line.size() && !blank(line[i])) ++i;
      if (i > from) words.push_back(line.substr(from, i - from));
    }
    if (words.empty()) continue;

    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    std::optional<std::int64_t> frame = parse_count(words[0], INT64_C(1) << 53);
    if (!frame) return fail("'" + words[0] + "' is not a frame number");
    // An equal frame fails too, so no two holds share a start.
    if (!holds.empty() && *frame <= holds.back().frame) {
      return fail("frame " + words[0] + " does not follow frame " +
                  std::to_string(holds.back().frame));
    }
    if (words.size() < 2) return fail("no keys (use - for none)");
    KeyHold hold{*frame, {}};
    if (words[1] == "-") {
      if (words.size() > 2) return fail("'-' stands alone");
    } else {
      for (std::size_t k = 1; k < words.size(); ++k) {
        std::optional<int> vk = key_script_code(words[k]);
        if (!vk) return fail("unknown key '" + words[k] + "'");
        // A key named twice on a line counts once.
        hold.keys.insert(*vk);
      }
    }
    holds.push_back(std::move(hold));
  }
  // Reached only when every line passed, so a failed parse leaves `out` as it was.
  out = std::move(holds);
  return true;
}

}  // namespace plat
