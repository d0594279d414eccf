#include "host/key_script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "platform/numbers.h"

namespace host {

namespace {

struct Named {
  const char* name;
  int vk;
};

constexpr Named kKeys[] = {
    {"A", VK_A},         {"Z", VK_Z},           {"SPACE", VK_SPACE},
    {"SHIFT", VK_SHIFT}, {"RETURN", VK_RETURN}, {"TAB", VK_TAB},
};

}  // namespace

std::string escape_text(const std::string& text, const std::string& also) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F ||
               also.find(static_cast<char>(c)) != std::string::npos) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool unescape_text(const std::string& text, std::string& out) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c != '\\') {
      out += static_cast<char>(c);
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' &&
               hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0) {
      out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

std::optional<int> key_script_code(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const Named& k : kKeys) {
    if (name == k.name) return k.vk;
  }
  return std::nullopt;
}

bool parse_key_script(const std::string& text, KeyScript& out,
                      std::string& error) {
  KeyScript script;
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
    if (words[0] == "prompt") {
      PromptResult answer;
      if (words.size() >= 2 && words[1] == "cancel" && words.size() == 2) {
        answer.ok = false;
      } else if (words.size() >= 2 && words[1] == "ok" && words.size() <= 3) {
        answer.ok = true;
        if (words.size() == 3 && !unescape_text(words[2], answer.text)) {
          return fail("bad escape in the prompt's text");
        }
      } else {
        return fail("a prompt line is 'prompt ok [TEXT]' or 'prompt cancel'");
      }
      script.prompts.push_back(std::move(answer));
      continue;
    }
    if (words[0] == "game") {
      if (words.size() != 1) return fail("'game' stands alone");
      ++script.games;
      continue;
    }
    if (words[0] == "version") {
      if (words.size() != 2) return fail("a version line is 'version TEXT'");
      if (!script.version.empty()) return fail("a second version line");
      if (!unescape_text(words[1], script.version) || script.version.empty()) {
        return fail("bad escape in the version");
      }
      continue;
    }
    if (words[0] == "data") {
      if (!script.data_hash.empty()) return fail("a second data line");
      std::string hash = words.size() == 2 ? words[1] : "";
      for (char& c : hash) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      }
      if (hash.size() != 64 ||
          hash.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return fail("a data line is 'data HASH' with 64 hex digits");
      }
      script.data_hash = hash;
      continue;
    }
    if (words[0] == "end") {
      std::optional<std::int64_t> frame =
          words.size() == 2 ? platform::parse_count(words[1], INT64_C(1) << 53)
                            : std::nullopt;
      if (!frame) return fail("an end line is 'end FRAME'");
      script.end_frame = *frame;
      continue;
    }

    std::optional<std::int64_t> frame =
        platform::parse_count(words[0], INT64_C(1) << 53);
    if (!frame) return fail("'" + words[0] + "' is not a frame number");
    if (!script.holds.empty() && *frame <= script.holds.back().frame) {
      return fail("frame " + words[0] + " does not follow frame " +
                  std::to_string(script.holds.back().frame));
    }
    if (words.size() < 2) return fail("no keys (use - for none)");
    KeyHold hold{*frame, {}, {}};
    if (words[1] == "-") {
      if (words.size() > 2) return fail("'-' stands alone");
    } else {
      for (std::size_t k = 1; k < words.size(); ++k) {
        const std::size_t eq = words[k].find('=');
        std::optional<int> vk = key_script_code(words[k].substr(0, eq));
        if (!vk) return fail("unknown key '" + words[k] + "'");
        bool down = true;
        if (eq != std::string::npos) {
          const std::string said = words[k].substr(eq + 1);
          if (said.empty() ||
              said.find_first_not_of("+-") != std::string::npos) {
            return fail("'" + words[k] + "': answers are '+' and '-'");
          }
          std::vector<bool>& answers = hold.answers[*vk];
          for (char c : said) answers.push_back(c == '+');
          down = answers.back();
        }
        if (down) hold.keys.insert(*vk);
      }
    }
    script.holds.push_back(std::move(hold));
  }
  out = std::move(script);
  return true;
}

bool parse_key_script(const std::string& text, std::vector<KeyHold>& out,
                      std::string& error) {
  KeyScript script;
  if (!parse_key_script(text, script, error)) return false;
  out = std::move(script.holds);
  return true;
}

std::string key_hold_line(const KeyHold& hold) {
  std::string s = std::to_string(hold.frame);
  bool any = false;
  for (const Named& k : kKeys) {
    auto said = hold.answers.find(k.vk);
    if (said != hold.answers.end() && !said->second.empty()) {
      s += ' ';
      s += k.name;
      s += '=';
      for (bool down : said->second) s += down ? '+' : '-';
      any = true;
    } else if (hold.keys.count(k.vk) != 0) {
      s += ' ';
      s += k.name;
      any = true;
    }
  }
  if (!any) s += " -";
  return s + "\n";
}

std::string prompt_line(const PromptResult& answer) {
  if (!answer.ok) return "prompt cancel\n";
  if (answer.text.empty()) return "prompt ok\n";
  return "prompt ok " + escape_text(answer.text, " #") + "\n";
}

std::string version_line(const std::string& version) {
  return "version " + escape_text(version, " #") + "\n";
}

std::string data_line(const std::string& hash) { return "data " + hash + "\n"; }

bool read_key_script_file(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  bool failed = false;
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    out.append(buf, n);
    if (n < sizeof buf) {
      failed = std::ferror(f) != 0;
      break;
    }
  }
  std::fclose(f);
  return !failed;
}

const KeyHold* KeyPlayer::in_force(std::int64_t frame) const {
  auto it = holds_.upper_bound(frame);
  if (it == holds_.begin()) return nullptr;
  return &std::prev(it)->second;
}

bool scripted_answer(const KeyHold* hold, std::int64_t frame, int vk,
                     int query) {
  if (hold == nullptr) return false;
  if (hold->frame == frame) {
    auto said = hold->answers.find(vk);
    if (said != hold->answers.end() && !said->second.empty()) {
      const std::vector<bool>& a = said->second;
      return a[std::min<std::size_t>(static_cast<std::size_t>(query),
                                     a.size() - 1)];
    }
  }
  return hold->keys.count(vk) != 0;
}

}  // namespace host
