#include "game/form1.h"
namespace game {
void TForm1::enemy_step() {}  // placeholder until the enemies land
}  // namespace game
