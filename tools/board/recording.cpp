/*
 * Turns the key lines of a recording into text that can be compared byte for byte. The canonical
 * form and the sent form share one build, a header followed by simplified key lines; the first
 * stops at a game's last frame, while the second runs to the last line and adds the end line.
 * Hashes are taken over this text, so any change to how it is written gives the same game another
 * identity.
 */
#include "tools/board/recording.h"

#include <algorithm>

#include "platform/sha256.h"
#include "tools/board/names.h"

namespace board {

namespace {

// The line with the answers left out of keys whose queries all answered
// alike: the held keys already say so.
host::KeyHold simplified(host::KeyHold hold) {
  for (auto it = hold.answers.begin(); it != hold.answers.end();) {
    const std::vector<bool>& a = it->second;
    // The empty test comes first because front() on an empty vector is undefined.
    const bool alike =
        a.empty() || std::all_of(a.begin(), a.end(),
                                 [&](bool down) { return down == a.front(); });
    it = alike ? hold.answers.erase(it) : std::next(it);
  }
  return hold;
}

// The simplified key lines up to frame `to` (negative: all).
std::string key_lines(const host::KeyTape& holds, std::int64_t to) {
  std::string out;
  std::set<int> held;  // nothing before the first line
  host::KeyTape::Reader reader(holds);
  host::KeyHold hold;
  while (reader.next(hold)) {
    // Stopping here relies on lines coming in frame order; a line at `to` itself is kept.
    if (to >= 0 && hold.frame > to) break;
    host::KeyHold line = simplified(hold);
    // With A held from 10, again at 20 and nothing at 30, the line at 20 is dropped. A line with
    // mixed answers stays even when its held keys are unchanged.
    if (line.answers.empty() && line.keys == held) continue;
    held = line.keys;
    out += host::key_hold_line(line);
  }
  return out;
}

std::string header(const std::string& version, const std::string& data_hash,
                   int games) {
  std::string out;
  if (!version.empty()) out += host::version_line(version);
  if (!data_hash.empty()) out += host::data_line(data_hash);
  for (int g = 0; g < games; ++g) out += "game\n";
  return out;
}

bool any_down(const host::KeyHold& hold) {
  if (!hold.keys.empty()) return true;
  for (const auto& [vk, answers] : hold.answers) {
    if (std::find(answers.begin(), answers.end(), true) != answers.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string_view without_bom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

std::string canonical_game(const host::KeyTape& holds,
                           const std::string& version,
                           const std::string& data_hash, int games,
                           std::int64_t end_frame) {
  return header(version, data_hash, games) + key_lines(holds, end_frame);
}

std::string game_identity(const std::string& canonical) {
  return platform::sha256_hex(canonical);
}

std::string sent_form(const host::KeyScript& script,
                      const std::string& data_hash) {
  std::string out = header(script.version, data_hash, script.games) +
                    key_lines(script.holds, -1);
  if (script.end_frame)
    out += "end " + std::to_string(*script.end_frame) + "\n";
  return out;
}

bool key_pressed(const host::KeyTape& holds, std::int64_t from,
                 std::int64_t to) {
  host::KeyTape::Reader reader(holds);
  host::KeyHold hold;
  bool before = false;  // the line in force as frame from+1 begins
  while (reader.next(hold) && hold.frame <= to) {
    // With `from` 100, a line at 101 replaces one at 90, so a key let go by 101 does not count,
    // while one held from 90 with no later line does.
    if (hold.frame <= from + 1) {
      before = any_down(hold);
    } else if (any_down(hold)) {
      return true;
    }
  }
  return before;
}

std::string with_prompts(const std::string& canonical,
                         const std::vector<host::PromptResult>& prompts) {
  std::string out = canonical;
  for (const host::PromptResult& p : prompts) {
    // A refused prompt is written with empty text, whatever the tape held.
    out += host::prompt_line({p.ok, p.ok ? clean_name(p.text) : std::string()});
  }
  return out;
}

}  // namespace board
