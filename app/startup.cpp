/*
 * Builds the main window and loads its files in either order: create_main_window reads before
 * painting, while show_main_window paints and leaves read_main_window_files to its caller. A
 * platform error during the reading ends in an error box, and the window stays usable.
 */
#include "app/startup.h"

#include <iostream>

#include "app/title_picture.h"
#include "platform/errors.h"

namespace app {

std::unique_ptr<game::TForm1> create_main_window(host::Host& host) {
  auto form = std::make_unique<game::TForm1>(host, &title_picture());
  read_main_window_files(*form, host);
  form->Repaint();
  return form;
}

std::unique_ptr<game::TForm1> show_main_window(host::Host& host) {
  auto form = std::make_unique<game::TForm1>(host, &title_picture());
  form->Repaint();
  return form;
}

void read_main_window_files(game::TForm1& form, host::Host& host) {
  // Exceptions of other types pass through to the caller.
  try {
    form.FormCreate();
  } catch (const platform::EPlatformError& e) {
    // The box says what the platform says; the terminal also why.
    if (!e.detail().empty()) std::cerr << "skarvel: " << e.detail() << "\n";
    host.error_box(std::string(e.what()) + ".");
  }
}

bool press_return(game::TForm1& form) {
  if (form.FocusedButton() != &form.start) return false;
  return form.PressReturn();
}

}  // namespace app
