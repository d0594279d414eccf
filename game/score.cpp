#include "game/form1.h"
namespace game {
void TForm1::change_scoreClick() {}  // placeholder until the score lands
}  // namespace game
