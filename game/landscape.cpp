#include "game/form1.h"
namespace game {
void TForm1::load_landscape() {
}  // placeholder until the landscape reader lands
}  // namespace game
