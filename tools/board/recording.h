// What a recording is to the board: the games it holds, each known by what
// the replay read of it. Two recordings of one game (another comment, other
// line ends, keys after its end, another name typed at its prompt) are one
// game; the board keeps the game's own form and ranks it once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/key_script.h"

namespace board {

// The text without a UTF-8 byte-order mark at its start.
std::string_view without_bom(std::string_view text);

// A game as the board knows it: the key lines in force from the
// recording's start to the game's end (frame `end_frame`), simplified so
// that a line that changes nothing is left out, after the version and
// data lines and one "game" line for each game up to this one. It is a key
// script itself, whose replay plays those games as the recording did.
std::string canonical_game(const host::KeyTape& holds,
                           const std::string& version,
                           const std::string& data_hash, int games,
                           std::int64_t end_frame);

// The game's identity: the SHA-256 (hex) of its canonical form.
std::string game_identity(const std::string& canonical);

// What the replay of `script` reads, without its prompt answers: its
// lines simplified as above to the last, its games and its end line. Two
// recordings with one such form give the same games, so a second is
// answered from the first's entries without a replay.
std::string sent_form(const host::KeyScript& script,
                      const std::string& data_hash);

// Whether any key is held or pressed in frames from+1 to `to`.
bool key_pressed(const host::KeyTape& holds, std::int64_t from,
                 std::int64_t to);

// The recording the board hands out to watch a game: its canonical form
// with the prompt answers the game was given (the names as the board
// keeps them).
std::string with_prompts(const std::string& canonical,
                         const std::vector<host::PromptResult>& prompts);

}  // namespace board
