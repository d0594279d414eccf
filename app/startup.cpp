#include "app/startup.h"

#include <iostream>

#include "platform/errors.h"

namespace app {

std::unique_ptr<game::TForm1> create_main_window(host::Host& host) {
  auto form = std::make_unique<game::TForm1>(host);
  try {
    form->FormCreate();
  } catch (const platform::EPlatformError& e) {
    // The box says what the platform says; the terminal also why.
    if (!e.detail().empty()) std::cerr << "skarvel: " << e.detail() << "\n";
    host.error_box(std::string(e.what()) + ".");
  }
  form->Repaint();
  return form;
}

bool press_return(game::TForm1& form) {
  if (form.FocusedButton() != &form.start) return false;
  return form.PressReturn();
}

}  // namespace app
