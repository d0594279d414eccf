// Names and texts as people read them. A player's name is what the table
// shows, so what would show other than it is stored (a letter drawn from
// bytes that were never typed, a word turned round by a direction mark) is
// taken out before the name is kept; a message that quotes a recording
// shows its unseen bytes as \xHH, so a reader sees what is there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace board {

// The most characters a name keeps: the game's own prompt field.
constexpr std::size_t kNameCharacters = 255;

// A name as the board keeps it: a byte that is not UTF-8 read as the
// Latin-1 letter it is in the game's font; control bytes, format characters
// (direction marks, zero-width characters), separators and unassigned or
// private code points removed; composed (NFC) with at most two combining
// marks on one letter; any space character a plain space, leading and
// trailing spaces trimmed; at most kNameCharacters characters. "" is "no
// name".
std::string clean_name(std::string_view name);

// Text for a message: control bytes, bytes that are not UTF-8 and the
// bytes of unseen characters (format characters, a byte-order mark) as
// "\xHH"; everything else as it stands.
std::string visible_bytes(std::string_view text);

// The number of characters (code points) of UTF-8 text.
std::size_t characters(std::string_view text);

}  // namespace board
