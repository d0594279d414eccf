#include "tools/search/search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "app/startup.h"
#include "game/ship_and_stages.h"
#include "platform/errors.h"

namespace search {

namespace {

// The steps of one way, newest last, shared between the ways that branch
// from it.
struct Trail {
  std::shared_ptr<const Trail> parent;
  Steer steer = Steer::Hold;
  std::int64_t first_frame = 0;  // the first frame this steering holds
};

struct Way {
  std::unique_ptr<GameSnapshot> snap;
  std::shared_ptr<const Trail> trail;
  double value = 0;
  bool alive = false;
  std::int64_t completed_in = 0;  // frame of the mission completion, or 0
  // Why a way that is not alive died.
  enum class Death { Crash, Dry, BaseMissed } death = Death::Crash;
};

std::mutex text_lock;

// One game of its own for each thread.
struct Worker {
  plat::HeadlessHost host;
  std::unique_ptr<game::TForm1> form;
};

// Fuel keeps a way going; score says what it has hit. A tank is worth both.
double value_of(const GameSnapshot& s) { return s.fuel + 2.0 * s.score; }

// Enough of a way's state to tell two ways apart that reached the same
// place with the same shots in the air.
std::uint64_t digest(const GameSnapshot& s) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::int64_t v) {
    h ^= static_cast<std::uint64_t>(v);
    h *= 1099511628211ull;
  };
  mix(s.ship_x);
  mix(s.ship_y);
  mix(s.score);
  mix(s.fuel);
  mix(s.fire_held);
  mix(s.bomb_held);
  mix(s.rand_seed);
  for (int k = 1; k <= 5; ++k) {
    mix(s.shot_on[k] ? s.shot_x[k] * 1000 + s.shot_y[k] : -1);
  }
  for (int k = 1; k <= 3; ++k) {
    mix(s.bomb_on[k] ? s.bomb_x[k] * 1000 + s.bomb_y[k] : -1);
  }
  for (int e = 1; e <= 6; ++e) {
    mix(s.enemy_on[e] ? s.enemy_x[e] * 1000 + s.enemy_y[e] : -1);
  }
  return h;
}

std::vector<Steer> choices(const Options& o) {
  std::vector<Steer> c = {Steer::Hold, Steer::Up, Steer::Down};
  if (o.sideways) {
    c.push_back(Steer::Forward);
    c.push_back(Steer::Back);
  }
  return c;
}

// Plays one stretch of `way`'s future with `steer` on a worker; fills `out`.
void try_way(Worker& w, const Way& from, Steer steer, const Options& o,
             Way& out, std::atomic<std::int64_t>& played) {
  game::TForm1& f = *w.form;
  from.snap->restore(f, w.host);
  const std::int32_t lives = f.lives;
  const std::int64_t first = w.host.frame + 1;
  out.alive = false;
  out.completed_in = 0;
  out.death = Way::Death::Crash;
  for (int j = 0; j < o.segment; ++j) {
    const std::int64_t n = w.host.frame + 1;
    const std::set<int> keys = keys_for(steer, n, o.fire_period);
    if (crash_ahead(f, keys)) return;
    w.host.hold_now(keys);
    const std::int32_t before = f.scroll_pos;
    // The frame that ends stage 6 may write the mission message, and the
    // text drawing shares one font cache between all games: one at a time.
    const bool stage_ends =
        f.stage == 6 && static_cast<std::int64_t>(f.scroll_pos) + 1 >
                            static_cast<std::int64_t>(f.stage_start[6]) + 1000;
    bool goes_on;
    if (stage_ends) {
      std::lock_guard<std::mutex> one_at_a_time(text_lock);
      goes_on = f.frame();
    } else {
      goes_on = f.frame();
    }
    played.fetch_add(1, std::memory_order_relaxed);
    if (!goes_on || f.lives < lives || f.crashed == 1) return;
    if (f.missions > from.snap->missions) {
      out.completed_in = n;
      break;
    }
    // Dry tanks end in a crash; stage 6 flown again means the base was
    // missed.
    if (f.fuel < 7 || f.controls_on != 1) {
      out.death = Way::Death::Dry;
      return;
    }
    if (f.stage == 6 && f.scroll_pos < before) {
      out.death = Way::Death::BaseMissed;
      return;
    }
  }
  if (!out.snap) out.snap = std::make_unique<GameSnapshot>();
  GameSnapshot::capture_into(*out.snap, f, w.host);
  out.trail = std::make_shared<const Trail>(Trail{from.trail, steer, first});
  out.value = value_of(*out.snap);
  out.alive = true;
}

// Copies of a beam, to go back to when every way dies.
struct Checkpoint {
  std::int64_t frame = 0;
  std::vector<Way> ways;
};

std::vector<Way> copy_ways(const std::vector<Way>& ways) {
  std::vector<Way> c;
  c.reserve(ways.size());
  for (const Way& w : ways) {
    Way n;
    n.snap = std::make_unique<GameSnapshot>(*w.snap);
    n.trail = w.trail;
    n.value = w.value;
    n.alive = true;
    c.push_back(std::move(n));
  }
  return c;
}

std::vector<sim::KeyHold> script_of(const Trail* last, std::int64_t end_frame,
                                    const Options& o) {
  std::vector<const Trail*> steps;
  for (const Trail* t = last; t != nullptr; t = t->parent.get()) {
    if (t->first_frame > 0) steps.push_back(t);
  }
  std::reverse(steps.begin(), steps.end());
  std::vector<sim::KeyHold> keys;
  std::size_t k = 0;
  for (std::int64_t n = 1; n <= end_frame; ++n) {
    while (k + 1 < steps.size() && steps[k + 1]->first_frame <= n) ++k;
    const Steer steer = steps.empty() ? Steer::Hold : steps[k]->steer;
    std::set<int> held = keys_for(steer, n, o.fire_period);
    if (keys.empty() || keys.back().keys != held) {
      keys.push_back({n, std::move(held)});
    }
  }
  // Nothing is held after the completion.
  keys.push_back({end_frame + 1, {}});
  return keys;
}

}  // namespace

std::set<int> keys_for(Steer steer, std::int64_t frame, int fire_period) {
  std::set<int> keys;
  switch (steer) {
    case Steer::Hold:
      break;
    case Steer::Up:
      keys.insert(plat::VK_A);
      break;
    case Steer::Down:
      keys.insert(plat::VK_Z);
      break;
    case Steer::Forward:
      keys.insert(plat::VK_SHIFT);
      break;
    case Steer::Back:
      keys.insert(plat::VK_SPACE);
      break;
  }
  const int period = std::max(2, fire_period);
  if ((frame - 1) % period < period / 2) {
    keys.insert(plat::VK_RETURN);
    keys.insert(plat::VK_TAB);
  }
  return keys;
}

bool crash_ahead(const game::TForm1& f, const std::set<int>& keys) {
  auto blocked = [&f](std::int64_t x, std::int64_t y) {
    return f.Canvas.GetPixel(x, y) != game::clBlack;
  };
  for (const game::Offset& p : game::kShipProbes) {
    if (blocked(static_cast<std::int64_t>(f.ship_x) + p.dx,
                static_cast<std::int64_t>(f.ship_y) + p.dy)) {
      return true;
    }
  }
  if (f.controls_on != 1) return false;
  std::int64_t x = f.ship_x, y = f.ship_y;
  if (keys.count(plat::VK_SPACE) && x >= game::kBackLimit) x -= game::kSideStep;
  if (keys.count(plat::VK_SHIFT) && x < game::kForwardLimit) {
    x += game::kSideStep;
  }
  if (keys.count(plat::VK_A) && y > game::kTopLimit) {
    y -= game::kClimbStep;
    if (blocked(x + game::kUpProbe.dx, y + game::kUpProbe.dy)) return true;
  }
  if (keys.count(plat::VK_Z)) {
    y += game::kClimbStep;
    if (blocked(x + game::kDownProbe.dx, y + game::kDownProbe.dy)) return true;
  }
  return false;
}

GameSnapshot fresh_game() {
  // A host that allows no frame stops the game right before its first one.
  plat::HeadlessHost host;
  host.frame_limit = 0;
  std::unique_ptr<game::TForm1> form = app::create_main_window(host);
  if (!host.errors.empty()) {
    throw std::runtime_error("the game cannot start: " + host.errors.front());
  }
  bool stopped = false;
  try {
    app::press_return(*form);
  } catch (const plat::EStopRun&) {
    stopped = true;
  }
  if (!stopped) {
    throw std::runtime_error(
        "the game did not reach its first frame" +
        (host.errors.empty() ? std::string() : ": " + host.errors.front()));
  }
  return GameSnapshot::capture(*form, host);
}

ReplayEnd replay(const std::vector<sim::KeyHold>& keys, std::int64_t frames) {
  plat::HeadlessHost host;
  for (const sim::KeyHold& k : keys) host.hold_from(k.frame, k.keys);
  host.frame_limit = frames;
  std::unique_ptr<game::TForm1> form = app::create_main_window(host);
  try {
    app::press_return(*form);
  } catch (const plat::EStopRun&) {
  }
  return {form->missions, form->stage, form->score, form->lives, host.frame};
}

InDirectory::InDirectory(const std::string& dir)
    : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

InDirectory::~InDirectory() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

Found find_mission(const Options& o) {
  Found found;
  InDirectory in_data(o.data_dir);

  Way root;
  root.snap = std::make_unique<GameSnapshot>(fresh_game());
  root.trail = std::make_shared<const Trail>();
  root.value = value_of(*root.snap);
  root.alive = true;

  const int threads =
      o.threads > 0
          ? o.threads
          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t) {
    auto w = std::make_unique<Worker>();
    w->form = app::create_main_window(w->host);
    workers.push_back(std::move(w));
  }

  const std::vector<Steer> steers = choices(o);
  std::vector<Way> beam;
  beam.push_back(std::move(root));
  std::vector<Way> children;
  std::vector<std::unique_ptr<GameSnapshot>> spare;
  std::atomic<std::int64_t> played{0};

  // Every so many frames the beam is kept aside; when every way dies the
  // search goes back to one of these with a wider beam.
  constexpr std::int64_t kCheckpointFrames = 240;
  std::deque<Checkpoint> checkpoints;
  int width = o.beam;
  int retries = 0;
  std::int64_t worst_frame = 0;  // where the beam last died
  std::int64_t last_log = 0;

  for (;;) {
    const std::int64_t frame = beam.front().snap->frame;
    if (frame >= o.frame_cap) {
      found.failure = "no completion by frame " + std::to_string(frame);
      break;
    }
    if (checkpoints.empty() ||
        frame >= checkpoints.back().frame + kCheckpointFrames) {
      checkpoints.push_back({frame, copy_ways(beam)});
      if (checkpoints.size() > 6) checkpoints.pop_front();
    }
    if (retries > 0 && frame > worst_frame + 4 * kCheckpointFrames) {
      retries = 0;
      width = o.beam;
    }

    // Every way with every steering choice, spread over the workers.
    const std::size_t tasks = beam.size() * steers.size();
    if (children.size() < tasks) children.resize(tasks);
    for (std::size_t t = 0; t < tasks; ++t) {
      if (children[t].snap) continue;
      if (spare.empty()) {
        children[t].snap = std::make_unique<GameSnapshot>();
      } else {
        children[t].snap = std::move(spare.back());
        spare.pop_back();
      }
    }
    std::atomic<std::size_t> next{0};
    auto work = [&](Worker& w) {
      for (;;) {
        const std::size_t t = next.fetch_add(1);
        if (t >= tasks) break;
        try_way(w, beam[t / steers.size()], steers[t % steers.size()], o,
                children[t], played);
      }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
      pool.emplace_back(work, std::ref(*workers[t]));
    work(*workers[0]);
    for (std::thread& t : pool) t.join();

    // A completed mission ends the search: the best of those completed.
    Way* done = nullptr;
    for (std::size_t t = 0; t < tasks; ++t) {
      Way& c = children[t];
      if (c.alive && c.completed_in > 0 && (!done || c.value > done->value)) {
        done = &c;
      }
    }
    if (done) {
      found.ok = true;
      found.completion_frame = done->completed_in;
      found.score = done->snap->score;
      found.lives = done->snap->lives;
      found.keys = script_of(done->trail.get(), done->completed_in, o);
      break;
    }

    // The survivors, best first. Each band of height takes only a few at
    // first, so that the beam stays spread over the cave; what room is left
    // goes to the best of the rest.
    std::vector<std::size_t> order;
    for (std::size_t t = 0; t < tasks; ++t) {
      if (children[t].alive) order.push_back(t);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) {
                       return children[a].value > children[b].value;
                     });
    std::vector<Way> kept;
    std::unordered_set<std::uint64_t> seen;
    std::vector<int> in_band(1024, 0);
    std::vector<std::size_t> rest;
    for (std::size_t t : order) {
      if (static_cast<int>(kept.size()) >= width) break;
      Way& c = children[t];
      const int band =
          std::clamp(c.snap->ship_y / std::max(1, o.band), 0, 1023);
      if (in_band[static_cast<std::size_t>(band)] >= o.per_band) {
        rest.push_back(t);
        continue;
      }
      if (!seen.insert(digest(*c.snap)).second) continue;
      ++in_band[static_cast<std::size_t>(band)];
      kept.push_back(std::move(c));
    }
    for (std::size_t t : rest) {
      if (static_cast<int>(kept.size()) >= width) break;
      Way& c = children[t];
      if (!seen.insert(digest(*c.snap)).second) continue;
      kept.push_back(std::move(c));
    }

    if (kept.empty()) {
      // Every way died: back to an older beam, wider than before.
      int crashed = 0, dry = 0, missed = 0;
      int lo = 10000, hi = -10000;
      for (std::size_t t = 0; t < tasks; ++t) {
        switch (children[t].death) {
          case Way::Death::Crash:
            ++crashed;
            break;
          case Way::Death::Dry:
            ++dry;
            break;
          case Way::Death::BaseMissed:
            ++missed;
            break;
        }
      }
      for (const Way& w : beam) {
        lo = std::min(lo, w.snap->ship_y);
        hi = std::max(hi, w.snap->ship_y);
      }
      const std::string how = std::to_string(crashed) + " crashed, " +
                              std::to_string(dry) + " ran dry, " +
                              std::to_string(missed) +
                              " left the base standing; the ship at heights " +
                              std::to_string(lo) + ".." + std::to_string(hi);
      worst_frame = std::max(worst_frame, frame);
      ++retries;
      ++found.restarts;
      if (retries > 8 || checkpoints.empty()) {
        found.failure = "every way dies by frame " + std::to_string(frame) +
                        " (scroll position " +
                        std::to_string(beam.front().snap->scroll_pos) +
                        ", stage " + std::to_string(beam.front().snap->stage) +
                        "): " + how;
        break;
      }
      width = std::min(o.beam * (1 + retries), o.beam * 6);
      const std::size_t back = std::min<std::size_t>(
          static_cast<std::size_t>((retries + 1) / 2), checkpoints.size());
      checkpoints.erase(
          checkpoints.end() - static_cast<std::ptrdiff_t>(back - 1),
          checkpoints.end());
      if (o.log) {
        *o.log << "beam died at frame " << frame << " (scroll "
               << beam.front().snap->scroll_pos << "; " << how
               << "); back to frame " << checkpoints.back().frame
               << " with width " << width << std::endl;
      }
      beam = copy_ways(checkpoints.back().ways);
      continue;
    }
    // The old beam's buffers serve the next round of children.
    for (Way& w : beam) {
      if (w.snap) spare.push_back(std::move(w.snap));
    }
    beam = std::move(kept);
    // Children that were not kept keep their buffers for the next round.
    for (Way& c : children) {
      c.alive = false;
      c.trail.reset();
    }

    const GameSnapshot& best = *beam.front().snap;
    if (o.log && best.frame >= last_log + 500) {
      last_log = best.frame;
      int lo = 10000, hi = -10000;
      for (const Way& w : beam) {
        lo = std::min(lo, w.snap->ship_y);
        hi = std::max(hi, w.snap->ship_y);
      }
      *o.log << "frame " << best.frame << " scroll " << best.scroll_pos
             << " stage " << best.stage << ": " << beam.size()
             << " ways, best score " << best.score << " fuel " << best.fuel
             << ", heights " << lo << ".." << hi << ", frames played "
             << played.load() << std::endl;
    }
  }
  found.frames_played = played.load();
  return found;
}

std::string script_text(const std::vector<sim::KeyHold>& keys,
                        const std::vector<std::string>& header) {
  std::string s;
  for (const std::string& h : header) s += "# " + h + "\n";
  for (const sim::KeyHold& k : keys) {
    s += std::to_string(k.frame);
    if (k.keys.empty()) s += " -";
    for (int vk : k.keys) {
      switch (vk) {
        case plat::VK_A:
          s += " A";
          break;
        case plat::VK_Z:
          s += " Z";
          break;
        case plat::VK_SPACE:
          s += " SPACE";
          break;
        case plat::VK_SHIFT:
          s += " SHIFT";
          break;
        case plat::VK_RETURN:
          s += " RETURN";
          break;
        case plat::VK_TAB:
          s += " TAB";
          break;
        default:
          break;
      }
    }
    s += "\n";
  }
  return s;
}

std::string file_fingerprint(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  std::uint64_t h = 1469598103934665603ull;
  unsigned char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      h ^= buf[i];
      h *= 1099511628211ull;
    }
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return "";
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(h));
  return text;
}

}  // namespace search
