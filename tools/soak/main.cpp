// skarvel-soak: the game played for a long time with random keys, seed after
// seed, on the headless host, with the invariants of play checked at the top
// of every frame. Built with the sanitizers (`make soak`), it shows that no
// sequence of keys brings the game to a memory fault, undefined behaviour,
// a broken counter or a hang.
//
//   skarvel-soak --data DIR [--frames N] [--seed-frames M] [--first-seed S]
//                [--jobs J] [--seed-seconds T]
//
// --data DIR         the data files to play with (the game runs inside DIR)
// --frames N         frames to play in all (default 1000000)
// --seed-frames M    frames per seed (default 5000): the seeds are S, S+1, ...
//                    until N frames are shared out
// --first-seed S     the first seed (default 1)
// --jobs J           worker processes (default: the processors there are)
// --seed-seconds T   the longest one seed may take before it counts as hung
//                    (default 600)
//
// Each seed plays games one after another until its frames are used up. Its
// key generator changes the held keys every 1 to 24 frames; Return and Tab
// come and go often, so shots and bombs fly all the time. So that the later
// stages are played as much as the first, seed s starts every game in stage
// 1 + s mod 6 (the first frame sets the stage and the round up again, as a
// crash in that stage would). One seed in four lets the clock step 97 ms, so
// a crash flashes about ten times; the rest step 1001 ms, one pass per crash.
// The hall-of-fame prompt is answered with OK or Cancel and a random name.
//
// A broken invariant, a sanitizer report or a seed that runs longer than
// --seed-seconds names the seed; `--first-seed S --frames M
// --seed-frames M --jobs 1` plays that seed alone. Exit status 0 when every
// seed played through, 1 otherwise, 2 for bad arguments.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/arguments.h"
#include "app/startup.h"
#include "game/form1.h"
#include "host/headless_host.h"
#include "platform/errors.h"
#include "tools/soak/invariants.h"

// Present when the program is built with a sanitizer: called as it dies.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void))
    __attribute__((weak));

namespace {

// The seed being played, for the last words of a dying worker.
volatile std::int64_t g_seed = 0;

void say_seed(const char* what) {
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, "skarvel-soak: %s in seed %lld\n",
                        what, static_cast<long long>(g_seed));
  if (n > 0) {
    ssize_t ignored = write(2, buf, static_cast<std::size_t>(n));
    (void)ignored;
  }
}

void on_death() { say_seed("sanitizer report"); }

void on_alarm(int) {
  say_seed("timed out (a hang?)");
  _exit(3);
}

// xorshift64*: the key generator of one seed.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9e3779b97f4a7c15ull + 1) {}
  std::uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545f4914f6cdd1dull;
  }
  int below(int n) {
    return static_cast<int>(next() % static_cast<unsigned>(n));
  }

 private:
  std::uint64_t s_;
};

struct Tally {
  std::int64_t frames = 0, games = 0, crashes = 0, missions = 0, prompts = 0;
  std::int64_t stage_frames[7] = {};
  std::int64_t max_score = 0;
  std::int64_t seeds = 0;

  void add(const Tally& o) {
    frames += o.frames;
    games += o.games;
    crashes += o.crashes;
    missions += o.missions;
    prompts += o.prompts;
    for (int s = 0; s < 7; ++s) stage_frames[s] += o.stage_frames[s];
    if (o.max_score > max_score) max_score = o.max_score;
    seeds += o.seeds;
  }
};

// The host of one seed: a check, new keys now and then, and the jump to the
// seed's stage at the first frame of every game.
class SoakHost : public host::HeadlessHost {
 public:
  SoakHost(std::int64_t seed, Rng& rng) : seed_(seed), rng_(rng) {}
  game::TForm1* form = nullptr;
  bool jump_pending = false;
  int start_stage = 1;
  Tally* tally = nullptr;

  void frame_begin() override {
    host::HeadlessHost::frame_begin();
    game::TForm1& f = *form;
    if (const char* rule = soak::broken_invariant(f)) {
      std::fprintf(stderr,
                   "skarvel-soak: seed %lld frame %lld: invariant broken: %s "
                   "(shots_out %d, bombs_out %d, fuel %d, lives %d, stage "
                   "%d)\n",
                   static_cast<long long>(seed_), static_cast<long long>(frame),
                   rule, f.shots_out, f.bombs_out, f.fuel, f.lives, f.stage);
      std::abort();
    }
    if (jump_pending) {
      jump_pending = false;
      if (start_stage != 1) {
        f.stage = start_stage;
        f.initialiseClick();
      }
    }
    if (frame >= next_change_) {
      next_change_ = frame + 1 + rng_.below(24);
      std::set<int> keys;
      auto maybe = [&](int vk, int percent) {
        if (rng_.below(100) < percent) keys.insert(vk);
      };
      maybe(host::VK_A, 30);
      maybe(host::VK_Z, 30);
      maybe(host::VK_SPACE, 15);
      maybe(host::VK_SHIFT, 25);
      maybe(host::VK_RETURN, 50);
      maybe(host::VK_TAB, 40);
      hold_now(std::move(keys));
    }
    ++tally->frames;
    ++tally->stage_frames[f.stage >= 1 && f.stage <= 6 ? f.stage : 0];
  }

 private:
  std::int64_t seed_;
  Rng& rng_;
  std::int64_t next_change_ = 0;
};

std::string random_name(Rng& rng) {
  std::string name;
  const int length = rng.below(40);
  for (int k = 0; k < length; ++k) {
    // Mostly letters, now and then a byte of the upper half.
    name += rng.below(8) == 0 ? static_cast<char>(128 + rng.below(128))
                              : static_cast<char>('a' + rng.below(26));
  }
  return name;
}

// Plays one seed; false (after saying why) when it went wrong.
bool play_seed(std::int64_t seed, std::int64_t frames, Tally& tally) {
  g_seed = seed;
  Rng rng(static_cast<std::uint64_t>(seed));
  SoakHost host(seed, rng);
  host.tally = &tally;
  host.start_stage = 1 + static_cast<int>(seed % 6);
  host.clock_step = seed % 4 == 3 ? 97 : 1001;
  host.frame_limit = frames;
  for (int k = 0; k < 64; ++k) {
    host.prompt_answers.push_back({rng.below(4) != 0, random_name(rng)});
  }

  std::unique_ptr<game::TForm1> form = app::create_main_window(host);
  host.form = form.get();
  if (!host.errors.empty()) {
    std::fprintf(stderr, "skarvel-soak: seed %lld: start-up error: %s\n",
                 static_cast<long long>(seed), host.errors.front().c_str());
    return false;
  }
  try {
    for (;;) {
      host.jump_pending = true;
      if (!app::press_return(*form)) {
        std::fprintf(stderr, "skarvel-soak: seed %lld: start did not return\n",
                     static_cast<long long>(seed));
        return false;
      }
      ++tally.games;
      if (const char* rule = soak::broken_invariant(*form)) {
        std::fprintf(stderr, "skarvel-soak: seed %lld after a game: %s\n",
                     static_cast<long long>(seed), rule);
        return false;
      }
    }
  } catch (const platform::EStopRun&) {
  }
  if (!host.errors.empty()) {
    std::fprintf(stderr, "skarvel-soak: seed %lld: error box: %s\n",
                 static_cast<long long>(seed), host.errors.front().c_str());
    return false;
  }
  for (const auto& s : host.sounds) tally.crashes += s.name == "dead.wav";
  tally.missions += form->missions;
  tally.prompts += host.prompts;
  if (form->score > tally.max_score) tally.max_score = form->score;
  ++tally.seeds;
  return true;
}

bool parse_number(const char* text, std::int64_t& out, std::int64_t min) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || v < min) return false;
  out = v;
  return true;
}

int usage(const char* problem) {
  std::fprintf(stderr,
               "skarvel-soak: %s\nusage: skarvel-soak --data DIR [--frames N] "
               "[--seed-frames M] [--first-seed S] [--jobs J] "
               "[--seed-seconds T]\n",
               problem);
  return 2;
}

struct Arguments {
  std::string data;
  std::int64_t frames = 1000000, seed_frames = 5000, first_seed = 1;
  std::int64_t jobs = std::max(1u, std::thread::hardware_concurrency());
  std::int64_t seed_seconds = 600;
};

// The command line into `a`, and into the data folder; 0, or the usage's
// status 2 after saying why.
int read_arguments(int argc, char** argv, Arguments& a) {
  app::ArgumentReader reader(argc, argv);
  while (reader.next()) {
    const std::string& opt = reader.option();
    const std::optional<std::string> given = reader.value();
    if (!given) return usage(("no value for " + opt).c_str());
    const char* value = given->c_str();
    bool ok = true;
    if (opt == "--data") {
      a.data = value;
    } else if (opt == "--frames") {
      ok = parse_number(value, a.frames, 1);
    } else if (opt == "--seed-frames") {
      ok = parse_number(value, a.seed_frames, 1);
    } else if (opt == "--first-seed") {
      ok = parse_number(value, a.first_seed, 0);
    } else if (opt == "--jobs") {
      ok = parse_number(value, a.jobs, 1);
    } else if (opt == "--seed-seconds") {
      ok = parse_number(value, a.seed_seconds, 1);
    } else {
      return usage(("unknown argument " + opt).c_str());
    }
    if (!ok) return usage(("bad value for " + opt).c_str());
  }
  if (a.data.empty()) return usage("--data is needed");
  std::error_code ec;
  std::filesystem::current_path(a.data, ec);
  if (ec) return usage(("cannot enter " + a.data).c_str());
  return 0;
}

struct Worker {
  pid_t pid;
  int fd;
};

// The worker process `w`: plays every jobs-th seed, each under its alarm,
// hands its tally back through `fd` and ends.
[[noreturn]] void work(const Arguments& a, std::int64_t w, std::int64_t seeds,
                       int fd) {
  if (__sanitizer_set_death_callback) {
    __sanitizer_set_death_callback(on_death);
  }
  signal(SIGALRM, on_alarm);
  Tally tally;
  bool ok = true;
  for (std::int64_t i = w; i < seeds && ok; i += a.jobs) {
    const std::int64_t left = a.frames - i * a.seed_frames;
    alarm(static_cast<unsigned>(a.seed_seconds));
    ok = play_seed(a.first_seed + i, std::min(a.seed_frames, left), tally);
    alarm(0);
  }
  ssize_t n = write(fd, &tally, sizeof tally);
  _exit(ok && n == static_cast<ssize_t>(sizeof tally) ? 0 : 1);
}

// Starts the workers, each with a pipe for its tally; false when the
// system refuses one.
bool start_workers(const Arguments& a, std::int64_t seeds,
                   std::vector<Worker>& workers) {
  for (std::int64_t w = 0; w < a.jobs; ++w) {
    int fds[2];
    if (pipe(fds) != 0) {
      std::perror("pipe");
      return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
      std::perror("fork");
      return false;
    }
    if (pid == 0) {
      close(fds[0]);
      work(a, w, seeds, fds[1]);
    }
    close(fds[1]);
    workers.push_back({pid, fds[0]});
  }
  return true;
}

// Waits for every worker and adds up their tallies; false when one failed
// or died.
bool collect(const std::vector<Worker>& workers, Tally& total) {
  bool all_ok = true;
  for (const Worker& w : workers) {
    Tally t;
    ssize_t n = read(w.fd, &t, sizeof t);
    close(w.fd);
    int status = 0;
    waitpid(w.pid, &status, 0);
    if (n == static_cast<ssize_t>(sizeof t)) total.add(t);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      all_ok = false;
      if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "skarvel-soak: a worker died of signal %d\n",
                     WTERMSIG(status));
      }
    }
  }
  return all_ok;
}

void print_tally(const Tally& total, double seconds, bool all_ok) {
  std::printf(
      "skarvel-soak: %lld frames in %lld seeds, %lld games, %lld crashes, "
      "%lld missions, %lld hall-of-fame prompts, best score %lld, %.1f s\n",
      static_cast<long long>(total.frames), static_cast<long long>(total.seeds),
      static_cast<long long>(total.games),
      static_cast<long long>(total.crashes),
      static_cast<long long>(total.missions),
      static_cast<long long>(total.prompts),
      static_cast<long long>(total.max_score), seconds);
  std::printf("skarvel-soak: frames by stage:");
  for (int s = 1; s <= 6; ++s) {
    std::printf(" %d: %lld", s, static_cast<long long>(total.stage_frames[s]));
  }
  std::printf("\n%s\n", all_ok ? "skarvel-soak: every seed played through"
                               : "skarvel-soak: FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  if (const int status = read_arguments(argc, argv, a)) return status;
  const std::int64_t seeds = (a.frames + a.seed_frames - 1) / a.seed_frames;
  if (a.jobs > seeds) a.jobs = seeds;
  std::printf("skarvel-soak: %lld frames, seeds %lld..%lld, %lld jobs\n",
              static_cast<long long>(a.frames),
              static_cast<long long>(a.first_seed),
              static_cast<long long>(a.first_seed + seeds - 1),
              static_cast<long long>(a.jobs));
  std::fflush(stdout);
  const auto started = std::chrono::steady_clock::now();
  std::vector<Worker> workers;
  if (!start_workers(a, seeds, workers)) return 1;
  Tally total;
  const bool all_ok = collect(workers, total);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  print_tally(total, seconds, all_ok);
  return all_ok ? 0 : 1;
}
