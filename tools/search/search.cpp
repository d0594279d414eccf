#include "tools/search/search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "app/startup.h"
#include "game/ship_flight.h"
#include "platform/errors.h"

namespace search {

namespace {

// The steps of one way, newest last, shared between the ways that branch
// from it.
struct Trail {
  std::shared_ptr<const Trail> parent;
  Steer steer = Steer::kHold;
  std::int64_t first_frame = 0;  // the first frame of this stretch; 0: none
  // The first frame of the run of stretches with this same steering.
  std::int64_t run_start = 0;
};

// Whether a way whose last stretch is `last` may switch to another steering
// in frame `frame`: only once the present steering has been held for the
// pace's least number of frames (from the first frame on, anything goes).
bool may_change(const Trail& last, std::int64_t frame, int steer_hold) {
  return last.first_frame == 0 || frame - last.run_start >= steer_hold;
}

struct Way {
  std::unique_ptr<GameSnapshot> snap;
  std::shared_ptr<const Trail> trail;
  double value = 0;
  bool alive = false;
  std::int64_t completed_in = 0;  // frame of the mission completion, or 0
  // Why a way that is not alive died.
  enum class Death { kCrash, kDry, kBaseMissed } death = Death::kCrash;
};

// One game of its own for each thread.
struct Worker {
  host::HeadlessHost host;
  std::unique_ptr<game::TForm1> form;
};

// Fuel keeps a way going; score says what it has hit. A tank is worth both.
double value_of(const GameSnapshot& s) { return s.fuel + 2.0 * s.score; }

// Enough of a way's state to tell two ways apart that reached the same
// place with the same shots in the air and the same freedom to steer.
std::uint64_t digest(const GameSnapshot& s, const Trail& last, int steer_hold) {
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
  mix(static_cast<int>(last.steer));
  mix(std::min<std::int64_t>(s.frame + 1 - last.run_start, steer_hold));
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
  std::vector<Steer> c = {Steer::kHold, Steer::kUp, Steer::kDown};
  if (o.sideways) {
    c.push_back(Steer::kForward);
    c.push_back(Steer::kBack);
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
  out.death = Way::Death::kCrash;
  for (int j = 0; j < o.segment; ++j) {
    const std::int64_t n = w.host.frame + 1;
    const std::set<int> keys = keys_for(steer, n, o.fire_period);
    if (crash_ahead(f, keys)) return;
    w.host.hold_now(keys);
    const std::int32_t before = f.scroll_pos;
    const bool goes_on = f.frame();
    played.fetch_add(1, std::memory_order_relaxed);
    if (!goes_on || f.lives < lives || f.crashed == 1) return;
    if (f.missions > from.snap->missions) {
      out.completed_in = n;
      break;
    }
    // Dry tanks end in a crash; stage 6 flown again means the base was
    // missed.
    if (f.fuel < 7 || f.controls_on != 1) {
      out.death = Way::Death::kDry;
      return;
    }
    if (f.stage == 6 && f.scroll_pos < before) {
      out.death = Way::Death::kBaseMissed;
      return;
    }
  }
  if (!out.snap) out.snap = std::make_unique<GameSnapshot>();
  GameSnapshot::capture_into(*out.snap, f, w.host);
  const bool same_run =
      from.trail->first_frame > 0 && from.trail->steer == steer;
  out.trail = std::make_shared<const Trail>(Trail{
      from.trail, steer, first, same_run ? from.trail->run_start : first});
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
    const Steer steer = steps.empty() ? Steer::kHold : steps[k]->steer;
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
    case Steer::kHold:
      break;
    case Steer::kUp:
      keys.insert(host::VK_A);
      break;
    case Steer::kDown:
      keys.insert(host::VK_Z);
      break;
    case Steer::kForward:
      keys.insert(host::VK_SHIFT);
      break;
    case Steer::kBack:
      keys.insert(host::VK_SPACE);
      break;
  }
  const int period = std::max(2, fire_period);
  if ((frame - 1) % period < period / 2) {
    keys.insert(host::VK_RETURN);
    keys.insert(host::VK_TAB);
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
  if (keys.count(host::VK_SPACE) && x >= game::kBackLimit) x -= game::kSideStep;
  if (keys.count(host::VK_SHIFT) && x < game::kForwardLimit) {
    x += game::kSideStep;
  }
  if (keys.count(host::VK_A) && y > game::kTopLimit) {
    y -= game::kClimbStep;
    if (blocked(x + game::kUpProbe.dx, y + game::kUpProbe.dy)) return true;
  }
  if (keys.count(host::VK_Z)) {
    y += game::kClimbStep;
    if (blocked(x + game::kDownProbe.dx, y + game::kDownProbe.dy)) return true;
  }
  return false;
}

GameSnapshot fresh_game() {
  // A host that allows no frame stops the game right before its first one.
  host::HeadlessHost host;
  host.frame_limit = 0;
  std::unique_ptr<game::TForm1> form = app::create_main_window(host);
  if (!host.errors.empty()) {
    throw std::runtime_error("the game cannot start: " + host.errors.front());
  }
  bool stopped = false;
  try {
    app::press_return(*form);
  } catch (const platform::EStopRun&) {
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
  host::HeadlessHost host;
  for (const sim::KeyHold& k : keys) host.hold_from(k.frame, k.keys);
  host.frame_limit = frames;
  std::unique_ptr<game::TForm1> form = app::create_main_window(host);
  try {
    app::press_return(*form);
  } catch (const platform::EStopRun&) {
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

namespace {

// Every so many frames the beam is kept aside; when every way dies the
// search goes back to one of these with a wider beam.
constexpr std::int64_t kCheckpointFrames = 240;
constexpr std::size_t kCheckpointsKept = 6;
constexpr int kRetriesAllowed = 8;

// The ship heights a set of ways spans.
std::pair<int, int> heights_of(const std::vector<Way>& ways) {
  int lo = 10000, hi = -10000;
  for (const Way& w : ways) {
    lo = std::min(lo, w.snap->ship_y);
    hi = std::max(hi, w.snap->ship_y);
  }
  return {lo, hi};
}

// The beam search, one method per step of a round: expand every way by every
// steering the pace allows, stop at a completion, keep the best survivors,
// and when none survive go back to a checkpoint with a wider beam.
class MissionSearch {
 public:
  explicit MissionSearch(const Options& o) : o_(o), steers_(choices(o)) {
    const int threads = o.threads > 0
                            ? o.threads
                            : static_cast<int>(std::max(
                                  1u, std::thread::hardware_concurrency()));
    for (int t = 0; t < threads; ++t) {
      auto w = std::make_unique<Worker>();
      w->form = app::create_main_window(w->host);
      workers_.push_back(std::move(w));
    }
    Way root;
    root.snap = std::make_unique<GameSnapshot>(fresh_game());
    root.trail = std::make_shared<const Trail>();
    root.value = value_of(*root.snap);
    root.alive = true;
    beam_.push_back(std::move(root));
    width_ = o.beam;
  }

  Found run() {
    for (;;) {
      const std::int64_t frame = beam_.front().snap->frame;
      if (frame >= o_.frame_cap) {
        found_.failure = "no completion by frame " + std::to_string(frame);
        keep_best_way();
        break;
      }
      keep_checkpoint(frame);
      expand();
      if (take_completion()) break;
      std::vector<Way> kept = survivors();
      if (kept.empty()) {
        if (!fall_back(frame)) break;
        continue;
      }
      advance(std::move(kept));
      log_progress();
    }
    found_.frames_played = played_.load();
    return std::move(found_);
  }

 private:
  struct Task {
    std::size_t way;
    Steer steer;
  };

  // Without a completion, the script of the best way of the beam, up to
  // where it stands.
  void keep_best_way() {
    const Way& best = beam_.front();
    found_.keys = script_of(best.trail.get(), best.snap->frame, o_);
  }

  void keep_checkpoint(std::int64_t frame) {
    if (checkpoints_.empty() ||
        frame >= checkpoints_.back().frame + kCheckpointFrames) {
      checkpoints_.push_back({frame, copy_ways(beam_)});
      if (checkpoints_.size() > kCheckpointsKept) checkpoints_.pop_front();
    }
    // Well past the place that forced the last retry: back to the plain
    // width.
    if (retries_ > 0 && frame > worst_frame_ + 4 * kCheckpointFrames) {
      retries_ = 0;
      width_ = o_.beam;
    }
  }

  // Every way with every steering the pace allows it now, spread over the
  // workers.
  void expand() {
    tasks_.clear();
    for (std::size_t k = 0; k < beam_.size(); ++k) {
      const Trail& last = *beam_[k].trail;
      const std::int64_t next = beam_[k].snap->frame + 1;
      for (Steer steer : steers_) {
        if (steer == last.steer || may_change(last, next, o_.steer_hold)) {
          tasks_.push_back({k, steer});
        }
      }
    }
    if (children_.size() < tasks_.size()) children_.resize(tasks_.size());
    for (std::size_t t = 0; t < tasks_.size(); ++t) {
      if (children_[t].snap) continue;
      if (spare_.empty()) {
        children_[t].snap = std::make_unique<GameSnapshot>();
      } else {
        children_[t].snap = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    std::atomic<std::size_t> next{0};
    auto work = [&](Worker& w) {
      for (;;) {
        const std::size_t t = next.fetch_add(1);
        if (t >= tasks_.size()) break;
        try_way(w, beam_[tasks_[t].way], tasks_[t].steer, o_, children_[t],
                played_);
      }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < workers_.size(); ++t)
      pool.emplace_back(work, std::ref(*workers_[t]));
    work(*workers_[0]);
    for (std::thread& t : pool) t.join();
  }

  // A completed mission ends the search: the best of those completed.
  bool take_completion() {
    Way* done = nullptr;
    for (std::size_t t = 0; t < tasks_.size(); ++t) {
      Way& c = children_[t];
      if (c.alive && c.completed_in > 0 && (!done || c.value > done->value)) {
        done = &c;
      }
    }
    if (!done) return false;
    found_.ok = true;
    found_.completion_frame = done->completed_in;
    found_.score = done->snap->score;
    found_.lives = done->snap->lives;
    found_.keys = script_of(done->trail.get(), done->completed_in, o_);
    return true;
  }

  // The survivors, best first. Each band of height takes only a few at
  // first, so that the beam stays spread over the cave; what room is left
  // goes to the best of the rest.
  std::vector<Way> survivors() {
    std::vector<std::size_t> order;
    for (std::size_t t = 0; t < tasks_.size(); ++t) {
      if (children_[t].alive) order.push_back(t);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) {
                       return children_[a].value > children_[b].value;
                     });
    std::vector<Way> kept;
    std::unordered_set<std::uint64_t> seen;
    std::vector<int> in_band(1024, 0);
    std::vector<std::size_t> rest;
    for (std::size_t t : order) {
      if (static_cast<int>(kept.size()) >= width_) break;
      Way& c = children_[t];
      const int band =
          std::clamp(c.snap->ship_y / std::max(1, o_.band), 0, 1023);
      if (in_band[static_cast<std::size_t>(band)] >= o_.per_band) {
        rest.push_back(t);
        continue;
      }
      if (!seen.insert(digest(*c.snap, *c.trail, o_.steer_hold)).second)
        continue;
      ++in_band[static_cast<std::size_t>(band)];
      kept.push_back(std::move(c));
    }
    for (std::size_t t : rest) {
      if (static_cast<int>(kept.size()) >= width_) break;
      Way& c = children_[t];
      if (!seen.insert(digest(*c.snap, *c.trail, o_.steer_hold)).second)
        continue;
      kept.push_back(std::move(c));
    }
    return kept;
  }

  // Every way died: back to an older beam, wider than before; false when
  // the retries are used up.
  bool fall_back(std::int64_t frame) {
    int crashed = 0, dry = 0, missed = 0;
    for (std::size_t t = 0; t < tasks_.size(); ++t) {
      switch (children_[t].death) {
        case Way::Death::kCrash:
          ++crashed;
          break;
        case Way::Death::kDry:
          ++dry;
          break;
        case Way::Death::kBaseMissed:
          ++missed;
          break;
      }
    }
    const auto [lo, hi] = heights_of(beam_);
    const std::string how = std::to_string(crashed) + " crashed, " +
                            std::to_string(dry) + " ran dry, " +
                            std::to_string(missed) +
                            " left the base standing; the ship at heights " +
                            std::to_string(lo) + ".." + std::to_string(hi);
    if (frame > worst_frame_) {
      worst_frame_ = frame;
      found_.furthest_frame = frame;
      found_.furthest_scroll = beam_.front().snap->scroll_pos;
      found_.furthest_stage = beam_.front().snap->stage;
    }
    ++retries_;
    ++found_.restarts;
    if (retries_ > kRetriesAllowed || checkpoints_.empty()) {
      const GameSnapshot& at = *beam_.front().snap;
      found_.failure = "every way dies by frame " + std::to_string(frame) +
                       " (scroll position " + std::to_string(at.scroll_pos) +
                       ", stage " + std::to_string(at.stage) + "): " + how;
      keep_best_way();
      return false;
    }
    width_ = std::min(o_.beam * (1 + retries_), o_.beam * 6);
    const std::size_t back = std::min<std::size_t>(
        static_cast<std::size_t>((retries_ + 1) / 2), checkpoints_.size());
    checkpoints_.erase(
        checkpoints_.end() - static_cast<std::ptrdiff_t>(back - 1),
        checkpoints_.end());
    if (o_.log) {
      *o_.log << "beam died at frame " << frame << " (scroll "
              << beam_.front().snap->scroll_pos << "; " << how
              << "); back to frame " << checkpoints_.back().frame
              << " with width " << width_ << std::endl;
    }
    beam_ = copy_ways(checkpoints_.back().ways);
    return true;
  }

  void advance(std::vector<Way> kept) {
    // The old beam's buffers serve the next round of children.
    for (Way& w : beam_) {
      if (w.snap) spare_.push_back(std::move(w.snap));
    }
    beam_ = std::move(kept);
    // Children that were not kept keep their buffers for the next round.
    for (Way& c : children_) {
      c.alive = false;
      c.trail.reset();
    }
  }

  void log_progress() {
    const GameSnapshot& best = *beam_.front().snap;
    if (!o_.log || best.frame < last_log_ + 500) return;
    last_log_ = best.frame;
    const auto [lo, hi] = heights_of(beam_);
    *o_.log << "frame " << best.frame << " scroll " << best.scroll_pos
            << " stage " << best.stage << ": " << beam_.size()
            << " ways, best score " << best.score << " fuel " << best.fuel
            << ", heights " << lo << ".." << hi << ", frames played "
            << played_.load() << std::endl;
  }

  const Options& o_;
  const std::vector<Steer> steers_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<Way> beam_;
  std::vector<Task> tasks_;
  std::vector<Way> children_;
  std::vector<std::unique_ptr<GameSnapshot>> spare_;
  std::atomic<std::int64_t> played_{0};
  std::deque<Checkpoint> checkpoints_;
  int width_ = 0;
  int retries_ = 0;
  std::int64_t worst_frame_ = 0;  // where the beam last died
  std::int64_t last_log_ = 0;
  Found found_;
};

}  // namespace

Found find_mission(const Options& o) {
  InDirectory in_data(o.data_dir);
  return MissionSearch(o).run();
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
        case host::VK_A:
          s += " A";
          break;
        case host::VK_Z:
          s += " Z";
          break;
        case host::VK_SPACE:
          s += " SPACE";
          break;
        case host::VK_SHIFT:
          s += " SHIFT";
          break;
        case host::VK_RETURN:
          s += " RETURN";
          break;
        case host::VK_TAB:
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

Pace measure_pace(const std::vector<sim::KeyHold>& keys,
                  std::int64_t last_frame) {
  Pace pace;
  auto shorter = [](std::int64_t& least, std::int64_t n) {
    if (least == 0 || n < least) least = n;
  };
  // The frame a key went down last, and the set of steering keys held
  // since when: before the script's first line nothing is held.
  std::int64_t fire_down = 0, bomb_down = 0, steer_since = 1;
  bool fire_was = false, bomb_was = false;
  std::set<int> steer_was;
  for (const sim::KeyHold& k : keys) {
    if (k.frame > last_frame) break;
    const bool fire = k.keys.count(host::VK_RETURN) > 0;
    const bool bomb = k.keys.count(host::VK_TAB) > 0;
    if (fire && !fire_was) {
      if (fire_down > 0) shorter(pace.fire_every, k.frame - fire_down);
      fire_down = k.frame;
    }
    if (bomb && !bomb_was) {
      if (bomb_down > 0) shorter(pace.bomb_every, k.frame - bomb_down);
      bomb_down = k.frame;
    }
    fire_was = fire;
    bomb_was = bomb;
    std::set<int> steer;
    for (int vk : {host::VK_A, host::VK_Z, host::VK_SPACE, host::VK_SHIFT}) {
      if (k.keys.count(vk)) steer.insert(vk);
    }
    if (steer != steer_was) {
      if (k.frame > 1) shorter(pace.steer_hold, k.frame - steer_since);
      steer_since = k.frame;
      steer_was = std::move(steer);
    }
  }
  return pace;
}

namespace {
constexpr char kPaceLine[] =
    "pace: fire and bomb pressed every %d frames, steering keys held %d "
    "frames or more";
}  // namespace

std::string pace_line(const Options& o) {
  char text[160];
  std::snprintf(text, sizeof text, kPaceLine, std::max(2, o.fire_period),
                o.steer_hold);
  return text;
}

std::optional<Pace> stated_pace(const std::string& script) {
  std::istringstream lines(script);
  std::string line;
  const std::string format = std::string("# ") + kPaceLine + "%n";
  while (std::getline(lines, line)) {
    int every = 0, hold = 0, used = 0;
    if (std::sscanf(line.c_str(), format.c_str(), &every, &hold, &used) == 2 &&
        used == static_cast<int>(line.size())) {
      return Pace{every, every, hold};
    }
  }
  return std::nullopt;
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
