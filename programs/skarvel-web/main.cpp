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
// it from there when the player sends it (never by itself), and the player
// may save it.
//
// Where no board serves the page, the hall of fame is kept in the browser's
// local storage, as the window keeps it in a file (the same table, written
// the same way, into a file of the module's memory that is copied to the
// storage whenever it is replaced). A recording plays back exactly only from
// the table it began with: where a board serves the page, its games start
// from the usual table and nothing is kept, and a recording that began from
// a kept table other than the usual one is offered to nobody.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/data_hash.h"
#include "app/file_ops.h"
#include "app/kept_scores.h"
#include "app/launch.h"
#include "app/saving.h"
#include "app/startup.h"
#include "app/version.h"
#include "host/key_script.h"
#include "host/recording_host.h"
#include "platform/errors.h"
#include "platform/file_reader.h"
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
// The games played so far, as one recording, after a game ended; `exact`
// when they began from the usual hall of fame; `name` the file's name the
// window would save it under.
EM_JS(void, page_recorded, (const char* text, int exact, const char* name), {
  SkarvelPage.recorded(UTF8ToString(text), exact != 0, UTF8ToString(name));
});
// Whether the page knows yet if a board serves it.
EM_JS(int, page_board_known, (), { return SkarvelPage.boardKnown() ? 1 : 0; });
// The kept hall of fame, into the browser's storage under `key`.
EM_JS(void, page_store, (const char* key, const char* text), {
  SkarvelPage.store(UTF8ToString(key), UTF8ToString(text));
});
// clang-format on

namespace {

// The page's recording, in the memory of the module.
constexpr const char* kRecording = "/recording.keys";
// The kept hall of fame in the module's memory, and its key in the
// browser's storage (a damaged one is set aside under the key with
// ".damaged").
constexpr const char* kKeptFolder = "/kept";
constexpr const char* kKept = "/kept/hall-of-fame";
constexpr const char* kKeptKey = "skarvel.hall-of-fame";
// How long the page waits, at most, to know whether a board serves it.
constexpr double kBoardAskMs = 3000;

std::string read_text(const char* path) {
  std::string text, why;
  platform::read_regular_file(path, app::kMaxKeptTable, text, why);
  return text;
}

// The system's calls, with every table written over the kept one, or set
// aside from it, copied to the browser's storage.
class StorageFileOps : public app::FileOps {
 public:
  int rename(const std::string& from, const std::string& to) override {
    const std::string was = from == kKept ? read_text(kKept) : std::string();
    const int r = FileOps::rename(from, to);
    if (r == 0 && to == kKept) page_store(kKeptKey, read_text(kKept).c_str());
    if (r == 0 && from == kKept) {
      page_store((std::string(kKeptKey) + ".damaged").c_str(), was.c_str());
    }
    return r;
  }
};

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
  StorageFileOps storage;
  std::unique_ptr<app::KeptScores> kept;
  std::unique_ptr<app::KeptPlaceHost> keeper;
  int finished = 0;
};

// Keeps the hall of fame in the browser's storage where no board serves the
// page; whether the games then begin from the usual table.
bool keep_scores(Session& s) {
  const double began = emscripten_get_now();
  while (page_board_known() == 0 &&
         emscripten_get_now() - began < kBoardAskMs) {
    emscripten_sleep(10);
  }
  if (parameter("keep_scores") != "yes") return true;
  const std::string text = parameter("kept_table");
  ::mkdir(kKeptFolder, 0700);
  if (!text.empty()) {
    std::ofstream(kKept, std::ios::binary) << text;
  }
  s.kept = std::make_unique<app::KeptScores>(kKept, std::cerr, s.storage);
  s.keeper = std::make_unique<app::KeptPlaceHost>(*s.recorder, *s.kept);
  s.chosen.use(*s.keeper);
  web::WebHost& page = s.page;
  // A table that could not be kept is said on the table's screen until the
  // next game begins.
  s.kept->on_failure = [&page](const std::string& line) {
    page.set_status_line(line);
  };
  s.keeper->on_frame = [&page] { page.set_status_line(""); };
  app::ScoreTable usual;
  for (int p = 1; p <= 8; ++p) {
    usual.emplace_back(s.form->hi_score[p], s.form->hi_name[p]);
  }
  app::keep_scores(*s.kept, *s.keeper, *s.form);
  for (int p = 1; p <= 8; ++p) {
    if (usual[p - 1] != std::pair(s.form->hi_score[p], s.form->hi_name[p])) {
      return false;
    }
  }
  return true;
}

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
    const bool exact = keep_scores(s);
    app::mark_games(*s.form, *s.recorder);
    // After each game the recording so far goes to the page.
    auto played = std::move(s.form->start.OnClick);
    game::TForm1* form = s.form.get();
    s.form->start.OnClick = [played, exact, form] {
      played();
      std::string text;
      if (host::read_key_script_file(kRecording, text)) {
        // Named as the window names it: the date, the last game's score in
        // points.
        const std::string name = app::recording_name(
            std::time(nullptr), std::int64_t{form->score} * 10);
        page_recorded(text.c_str(), exact ? 1 : 0, name.c_str());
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
