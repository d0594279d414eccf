// The nine files the game reads from its data folder, each opened by its
// bare name, in the order of start-up: FormCreate reads the pictures and the
// sounds once, and every round set-up reads the landscape again. This list
// is the only one: the build reads the names between the braces below (the
// top-level CMakeLists.txt) to install them and to put them into the browser
// page, so a name here stands alone in its quotes and the comments in the
// list hold none.
#pragma once

namespace game {

inline constexpr const char* kDataFiles[] = {
    "sprites2.bmp",  // the sprite sheet, into sprites
    "numbers.bmp",   // the digit strip, into digits
    "fire.wav",      // into fire_sound
    "bomb.wav",      // into bomb_sound
    "hit.wav",       // into hit_sound
    "hit_obj.wav",   // into hit_obj_sound
    "dead.wav",      // into dead_sound
    "rocket.wav",    // into rocket_sound
    "scape.txt",     // the landscape, read by load_landscape
};

inline constexpr const char* kSpriteSheetFile = kDataFiles[0];
inline constexpr const char* kDigitStripFile = kDataFiles[1];
inline constexpr const char* kFireSoundFile = kDataFiles[2];
inline constexpr const char* kBombSoundFile = kDataFiles[3];
inline constexpr const char* kHitSoundFile = kDataFiles[4];
inline constexpr const char* kHitObjSoundFile = kDataFiles[5];
inline constexpr const char* kDeadSoundFile = kDataFiles[6];
inline constexpr const char* kRocketSoundFile = kDataFiles[7];
inline constexpr const char* kLandscapeFile = kDataFiles[8];

}  // namespace game
