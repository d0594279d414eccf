#include "game/form1.h"
namespace game {
void TForm1::move_shipClick() {}  // placeholder until the ship lands
}  // namespace game
