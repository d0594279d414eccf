#include "game/form1.h"
namespace game {
void TForm1::startClick() {}       // placeholder until the round issue lands
void TForm1::initialiseClick() {}  // placeholder
}  // namespace game
