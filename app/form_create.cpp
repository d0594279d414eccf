// FormCreate: the pictures and sounds are read into memory once, in a fixed
// order, and the hall of fame gets its default entries. A file that fails
// ends the loading there; the error travels to the window, which shows it.
#include "game/form1.h"

namespace game {

void TForm1::FormCreate() {
  sprites = std::make_unique<platform::TBitmap>();
  sprites->LoadFromFile("sprites2.bmp");
  digits = std::make_unique<platform::TBitmap>();
  digits->LoadFromFile("numbers.bmp");

  struct Sound {
    std::unique_ptr<platform::TMemoryStream>* slot;
    const char* file;
  };
  const Sound sounds[] = {
      {&fire_sound, "fire.wav"}, {&bomb_sound, "bomb.wav"},
      {&hit_sound, "hit.wav"},   {&hit_obj_sound, "hit_obj.wav"},
      {&dead_sound, "dead.wav"}, {&rocket_sound, "rocket.wav"},
  };
  for (const Sound& s : sounds) {
    *s.slot = std::make_unique<platform::TMemoryStream>();
    (*s.slot)->FileName = s.file;
    (*s.slot)->LoadFromFile(s.file);
  }

  for (int p = 1; p <= 8; ++p) {
    hi_score[p] = 100 - 10 * p;
    hi_name[p] = "Tarskell";
  }
}

}  // namespace game
