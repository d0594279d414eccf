#include "host/forms.h"

#include <iostream>

#include "platform/errors.h"

namespace host {

void TForm::Repaint() {
  Canvas.Clear(Color);
  for (TControl* c : Controls) {
    auto* image = dynamic_cast<TImage*>(c);
    if (image == nullptr || !image->Visible || image->Picture == nullptr) {
      continue;
    }
    // A picture shown at its natural size, cut to the control's rectangle.
    int w = image->Width < image->Picture->Width ? image->Width
                                                 : image->Picture->Width;
    int h = image->Height < image->Picture->Height ? image->Height
                                                   : image->Picture->Height;
    // Both sides must be down to 1 or less: a strip 1 wide and 20 high still goes to the canvas.
    if (w <= 1 && h <= 1) continue;  // shrunk away
    Canvas.CopyRect(platform::Rect(image->Left, image->Top, image->Left + w,
                                   image->Top + h),
                    *image->Picture, platform::Rect(0, 0, w, h));
  }
  host.present();
}

TButton* TForm::FocusedButton() const {
  for (TControl* c : Controls) {
    auto* button = dynamic_cast<TButton*>(c);
    if (button != nullptr && button->Visible && button->Enabled) return button;
  }
  return nullptr;
}

void TForm::DispatchClick(TButton& button) {
  try {
    button.Click();
  } catch (const platform::EPlatformError& e) {
    // The box says what the platform says; the terminal also which file and
    // where.
    if (!e.detail().empty()) std::cerr << "skarvel: " << e.detail() << "\n";
    host.error_box(std::string(e.what()) + ".");
  }
}

bool TForm::PressReturn() {
  TButton* focused = FocusedButton();
  if (focused == nullptr) return false;
  DispatchClick(*focused);
  return true;
}

}  // namespace host
