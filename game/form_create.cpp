// FormCreate: the pictures and sounds are read into memory once, in a fixed
// order, and the hall of fame gets its default entries. A file that fails
// ends the loading there; the error travels to the window, which shows it.
#include "game/data_files.h"
#include "game/form1.h"

namespace game {

void TForm1::FormCreate() {
  sprites = std::make_unique<platform::TBitmap>();
  sprites->LoadFromFile(kSpriteSheetFile);
  digits = std::make_unique<platform::TBitmap>();
  digits->LoadFromFile(kDigitStripFile);

  struct Sound {
    std::unique_ptr<platform::TMemoryStream>* slot;
    const char* file;
  };
  const Sound sounds[] = {
      {&fire_sound, kFireSoundFile}, {&bomb_sound, kBombSoundFile},
      {&hit_sound, kHitSoundFile},   {&hit_obj_sound, kHitObjSoundFile},
      {&dead_sound, kDeadSoundFile}, {&rocket_sound, kRocketSoundFile},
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
