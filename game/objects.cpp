#include "game/form1.h"
namespace game {
void TForm1::object_step(int) {}  // placeholder until the objects land
void TForm1::hit_tests(int) {}
}  // namespace game
