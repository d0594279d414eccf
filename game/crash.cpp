#include "game/form1.h"
namespace game {
void TForm1::crashClick() {}  // placeholder until the crash lands
}  // namespace game
