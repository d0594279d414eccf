#include "game/form1.h"
namespace game {
void TForm1::main_loopClick() {}  // placeholder until the frame loop lands
void TForm1::left_edge_rim() {}
void TForm1::column_terrain(int) {}
}  // namespace game
