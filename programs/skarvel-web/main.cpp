// The game in a browser page: the main window on the page's canvas, its
// message loop served by the page. With a key script in the link (keys=, the
// simulator's format, recordings of the window included) the games are
// played from it as the simulator plays them: each started by Return on
// `start` as soon as the last one ended, the keys answered by frame, the
// prompts from the script and, past its answers, by the player. frames=N
// stops after frame N; either way the last picture stays. A key script made
// on other data is refused before it plays.
//
// Played from the keyboard, the page records the games as the window's
// --record does, into a file of its own memory, and hands the recording so
// far to the page's script after every game: a board serving the page takes
// it from there when the player sends it (never by itself).
#include <emscripten.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/data_hash.h"
#include "app/launch.h"
#include "app/startup.h"
#include "app/version.h"
#include "host/key_script.h"
#include "host/recording_host.h"
#include "platform/errors.h"
#include "platform/numbers.h"
#include "platform/utf8.h"
#include "web/host.h"

// clang-format off
// The page's parameters, read by its script before the game starts. A
// missing one is the empty text.
EM_JS(char*, page_parameter, (const char* name), {
  var text = SkarvelPage.parameter(UTF8ToString(name));
  var size = lengthBytesUTF8(text) + 1;
  var out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
// The games played so far, as one recording, after a game ended.
EM_JS(void, page_recorded, (const char* text), {
  SkarvelPage.recorded(UTF8ToString(text));
});
// clang-format on

namespace {

// The page's recording, in the memory of the module.
constexpr const char* kRecording = "/recording.keys";

std::string parameter(const char* name) {
  char* text = page_parameter(name);
  std::string value = text;
  std::free(text);
  return value;
}

// Passes every call on to the host it is told to use, which may change
// once (before any game): the window is made before the link says whether
// a replay or a recording stands in front of the page.
class ChosenHost : public host::HostDecorator {
 public:
  using HostDecorator::HostDecorator;
  void use(host::Host& h) { inner_ = &h; }
};

// The page's hosts and what it plays, which outlive the games.
struct Session {
  web::WebHost page;
  // The window's host is the page itself until the link has been read;
  // then the replay or the recording in front of it.
  ChosenHost chosen{page};
  std::unique_ptr<host::ReplayHost> replay;
  std::unique_ptr<host::RecordingHost> recorder;
  std::unique_ptr<game::TForm1> form;
  int finished = 0;
};

// Everything after the title picture: what the link asks for, and the games.
// The page's exit code when the page itself ends it, none when the replay
// has played out. Kept out of main (never inlined): the browser compiles a
// function as it is first called, and this one is called only once the
// title is on the page.
[[gnu::noinline]] std::optional<int> play(Session& s) {
  web::WebHost& page = s.page;
  // What the link asks for is checked next; a fault in it is reported
  // and the page then plays from the keyboard.
  host::KeyScript script;
  std::string problem = parameter("keys_error");
  const std::string keys_url = parameter("keys");
  if (problem.empty() && !keys_url.empty()) {
    std::string why;
    if (!host::parse_key_script(parameter("keys_text"), script, why)) {
      problem = "The key script " + keys_url + " is not valid: " + why;
    } else if (const std::string other =
                   app::recording_data_problem(script, ".");
               !other.empty()) {
      problem = "The key script " + keys_url + " is not played: " + other;
    }
  }
  // Without games= a recording says how many games it holds (else one).
  int games = script.games > 0 ? script.games : 1;
  if (const std::string g = parameter("games"); !g.empty()) {
    auto n = platform::parse_count(g, INT32_MAX);
    if (n) {
      games = static_cast<int>(*n);
    } else if (problem.empty()) {
      problem = "games=" + g + " is not a number of games";
    }
  }
  if (const std::string f = parameter("frames"); !f.empty()) {
    auto n = platform::parse_count(f, INT64_C(1) << 53);
    if (n) {
      page.frame_limit = *n;
    } else if (problem.empty()) {
      problem = "frames=" + f + " is not a number of frames";
    }
  }

  if (problem.empty() && !keys_url.empty()) {
    // A watched game never asks the one watching for a name: a prompt the
    // recording does not answer takes the name the link gives (a board's
    // name for the game), else none, and the page says so over the
    // picture. ask=1 asks instead.
    std::string name;
    for (char c : parameter("name")) {
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
    }
    name.resize(platform::utf8_prefix_bytes(name, host::kNameFieldLength));
    s.replay = std::make_unique<host::ReplayHost>(
        page, std::move(script), parameter("ask") == "1", name);
    s.replay->on_unanswered = [&page, given = !name.empty()] {
      page.set_status_line(given ? app::kRecordingHasNoNameBoards
                                 : app::kRecordingHasNoName);
    };
    s.chosen.use(*s.replay);
  } else {
    s.recorder = std::make_unique<host::RecordingHost>(
        page, kRecording, std::cerr, app::kVersion,
        app::data_hash(".").value_or(""));
    s.chosen.use(*s.recorder);
    app::mark_games(*s.form, *s.recorder);
    // After each game the recording so far goes to the page.
    auto played = std::move(s.form->start.OnClick);
    s.form->start.OnClick = [played] {
      played();
      std::string text;
      if (host::read_key_script_file(kRecording, text)) {
        page_recorded(text.c_str());
      }
    };
  }
  page.ready();
  if (!problem.empty()) page.error_box(problem + ".");
  if (!s.replay) return page.run();

  for (int g = 0; g < games; ++g) {
    // A game that could not start leaves `start` hidden: the replay ends
    // there.
    if (!app::press_return(*s.form)) break;
    page.games(++s.finished, false);
  }
  return std::nullopt;
}

}  // namespace

int main() {
  Session s;
  web::WebHost& page = s.page;
  try {
    // The window and its title picture come first, and the browser shows
    // them before the window's files and the link are read: nothing on the
    // title screen depends on them. A file that fails is reported over the
    // title, before the page is ready.
    s.form = app::show_main_window(s.chosen);
    page.let_paint();
    app::read_main_window_files(*s.form, s.chosen);
    if (const std::optional<int> code = play(s)) return *code;
  } catch (const platform::EStopRun&) {
    // The frame limit, or the end of a recording cut short.
  } catch (const std::exception& e) {
    page.error_box(std::string("The game stopped with an error: ") + e.what() +
                   ".");
    return 1;
  }
  // The replay is over: its last picture stays, and where the recording
  // stopped in the middle of a game, the page says so over it.
  if (s.replay && s.replay->ended()) {
    page.set_status_line(app::kRecordingStopsHere);
  }
  page.games(s.finished, true);
  page.stopped();
  return 0;
}
