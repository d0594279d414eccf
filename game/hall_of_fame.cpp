#include "game/form1.h"
namespace game {
void TForm1::hall_of_fame() {}  // placeholder until the hall of fame lands
}  // namespace game
