// The main window's description: its properties and its controls in the
// order of their declaration. The five hidden buttons come first and can
// never take the focus; `start` is the only control the user reaches.
#include "game/form1.h"

namespace game {

namespace {

void hidden_button(host::TButton& b, const char* name) {
  b.Name = name;
  b.Visible = false;
  b.Enabled = true;
}

}  // namespace

TForm1::TForm1(host::Host& h, const platform::TBitmap* title) : host::TForm(h) {
  Caption = "Skarvel 2002";
  Left = 315;
  Top = 105;
  Width = 640;
  Height = 512;
  Color = clBlack;
  Canvas.Font.Name = "MS Sans Serif";

  hidden_button(initialise, "initialise");
  initialise.OnClick = [this] { initialiseClick(); };
  hidden_button(main_loop, "main_loop");
  main_loop.OnClick = [this] { main_loopClick(); };
  hidden_button(move_ship, "move_ship");
  move_ship.OnClick = [this] { move_shipClick(); };
  hidden_button(crash, "crash");
  crash.OnClick = [this] { crashClick(); };
  hidden_button(change_score, "change_score");
  change_score.OnClick = [this] { change_scoreClick(); };

  start.Name = "start";
  start.Caption = "Press Return to start";
  start.Left = 264;
  start.Top = 408;
  start.Width = 139;
  start.Height = 25;
  start.FontColor = clWhite;
  start.FontSize = 8;
  start.OnClick = [this] { startClick(); };

  Image1.Name = "Image1";
  Image1.Left = 32;
  Image1.Top = 16;
  Image1.Width = kImage1Width;
  Image1.Height = kImage1Height;
  Image1.Picture = title;

  Controls = {&initialise,   &main_loop, &move_ship, &crash,
              &change_score, &start,     &Image1};
  host.attach(this);
}

}  // namespace game
