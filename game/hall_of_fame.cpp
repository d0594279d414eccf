// The end of a game: the window is cleared, a score good enough for one of
// the eight places is entered under the name the player types, and the whole
// table is drawn with its headline. The table lives for the run only.
#include <cstdint>
#include <string>

#include "game/form1.h"

namespace game {

void TForm1::hall_of_fame() {
  Canvas.Brush.Color = clBlack;
  Canvas.FillRect(0, 0, 640, 560);
  flush_keys();

  // The first place with a strictly lower score takes the new entry, so an
  // equal older score stays above it.
  for (int p = 1; p <= 8; ++p) {
    if (hi_score[p] < score) {
      host::PromptResult answer = host.input_box(
          "HISCORES", "Congratulations, you are in the top 8", "",
          "Score: " + std::to_string(static_cast<std::int64_t>(score) * 10));
      // Cancel, Escape or the close box leave the default text: no name.
      player_name = answer.ok ? answer.text : std::string();
      for (int k = 7; k >= p; --k) {
        hi_score[k + 1] = hi_score[k];
        hi_name[k + 1] = hi_name[k];
      }
      hi_score[p] = score;
      hi_name[p] = player_name;
      if (on_hall_of_fame_changed) on_hall_of_fame_changed();
      break;
    }
  }

  // Each row: the leader of full stops and the name, then the score shown
  // ten times over, drawn on the black brush. A long name simply runs off
  // the window's edge.
  Canvas.Font.Size = 15;
  Canvas.Font.Color = clWhite;
  for (int p = 1; p <= 8; ++p) {
    const std::int32_t y = 100 + 20 * p;
    Canvas.TextOut(220, y, "......................." + hi_name[p]);
    Canvas.TextOut(170, y,
                   std::to_string(static_cast<std::int64_t>(hi_score[p]) * 10));
  }

  Canvas.Font.Color = clRed;
  Canvas.Font.Size = 25;
  Canvas.TextOut(140, 50, "Skarvel Hall of Fame");
}

}  // namespace game
