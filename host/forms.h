// A small window-class layer: a form with a drawing surface and its controls.
// Buttons are child windows the host draws over the surface; pictures are
// painted onto the surface itself whenever the form is repainted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/canvas.h"

namespace host {

struct TControl {
  std::string Name;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;
  bool Enabled = true;
  virtual ~TControl() = default;
};

struct TButton : TControl {
  std::string Caption;
  platform::TColor FontColor = platform::clBlack;
  int FontSize = 8;
  std::function<void()> OnClick;
  // Runs the handler at once, on this thread.
  void Click() {
    if (OnClick) OnClick();
  }
};

struct TImage : TControl {
  const platform::TBitmap* Picture = nullptr;
};

class TForm {
 public:
  explicit TForm(Host& host) : host(host) {}
  virtual ~TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  Host& host;
  platform::TCanvas Canvas;
  std::string Caption;
  int Left = 0, Top = 0, Width = 640, Height = 512;
  platform::TColor Color = platform::clBlack;
  // Every control, in the order of declaration (which is the tab order).
  std::vector<TControl*> Controls;
  // Run once by the host's message loop right after it has shown the
  // window, before it waits for the first event; empty: nothing.
  std::function<void()> OnShow;

  // Fills the surface with the background colour and paints the visible
  // pictures (cut to their control's size); then presents.
  void Repaint();

  // The control that holds the keyboard focus: the first button in tab order
  // that is shown and enabled; null when there is none.
  TButton* FocusedButton() const;

  // What the window does with a click or Return on a button: runs its
  // handler; a platform error that escapes it is shown in an error box with a
  // full stop added, and the window goes on. Quit requests pass through.
  void DispatchClick(TButton& button);

  // Return on the window: clicks the focused button through DispatchClick.
  // False, and nothing runs, when no button holds the focus.
  bool PressReturn();
};

}  // namespace host
