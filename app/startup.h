// Start-up of the program, shared by the real window and the simulator.
#pragma once

#include <memory>

#include "game/form1.h"
#include "host/host.h"

namespace app {

// Creates the main window from its description and runs FormCreate; a file
// that fails to load is reported in one error box (its message with a full
// stop added), a picture that is not valid also on standard error with its
// file and the reason, and the window is finished all the same. Then the window
// is shown: the surface is painted with the title picture.
std::unique_ptr<game::TForm1> create_main_window(host::Host& host);

// The same two steps the other way round, for a host that shows the title
// sooner when the files are read after it (the page): the window made and
// painted with the title picture, and then FormCreate, a file that fails
// reported as above over the title.
std::unique_ptr<game::TForm1> show_main_window(host::Host& host);
void read_main_window_files(game::TForm1& form, host::Host& host);

// What Return does on the window: with `start` focused (shown and enabled),
// runs its click through the window's event handling. False when `start`
// does not hold the focus.
bool press_return(game::TForm1& form);

}  // namespace app
