// The host layer linked on its own: a form on the headless host, a key script
// played through it, and a click on a button.
#include <cstdio>
#include <memory>
#include <string>

#include "host/forms.h"
#include "host/headless_host.h"
#include "host/key_script.h"

int main() {
  host::KeyScript script;
  std::string error;
  if (!host::parse_key_script("1 A\n", script, error)) {
    std::fprintf(stderr, "link_host: %s\n", error.c_str());
    return 1;
  }
  host::HeadlessHost h;
  h.play(std::make_shared<const host::KeyTape>(script.holds));
  host::TForm form(h);
  host::TButton start;
  int clicks = 0;
  start.OnClick = [&] { ++clicks; };
  form.Controls = {&start};
  h.attach(&form);
  form.Repaint();
  h.frame_begin();
  const bool ok = form.PressReturn() && clicks == 1 && h.presents == 1 &&
                  h.key_down(host::VK_A) && !h.key_down(host::VK_Z);
  if (!ok) std::fprintf(stderr, "link_host: the form or the host failed\n");
  return ok ? 0 : 1;
}
