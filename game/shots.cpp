#include "game/form1.h"
namespace game {
void TForm1::key_latches() {}  // placeholder until shots and bombs land
void TForm1::launches_and_flights() {}
}  // namespace game
