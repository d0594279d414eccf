// Key scripts: which of the game's keys are held from which frame on. The
// simulator plays them, the window records and replays them, the browser
// page plays them from a link. Lines "FRAME KEY..." with the keys A, Z,
// SPACE, SHIFT, RETURN, TAB (any case) or a lone "-" for none, frames in
// increasing order; '#' starts a comment, blank lines are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plat {

// One line of a key script: from frame `frame` on, exactly `keys` are held.
struct KeyHold {
  std::int64_t frame = 0;
  std::set<int> keys;
  bool operator==(const KeyHold&) const = default;
};

// Reads a key script. False with `error` set ("line N: why") for anything
// that is not one.
bool parse_key_script(const std::string& text, std::vector<KeyHold>& out,
                      std::string& error);

// The keys a script holds in frame `frame`: those of the last hold that
// starts at or before it; none before the first.
const std::set<int>& keys_at(const std::vector<KeyHold>& holds,
                             std::int64_t frame);

// The virtual-key code of a key's name in a script (any case), if it is one
// of the six.
std::optional<int> key_script_code(std::string name);

// A plain decimal number 0..max, nothing else around it.
std::optional<std::int64_t> parse_count(const std::string& text,
                                        std::int64_t max);

}  // namespace plat
