// skarvel-figures: how long the frame loop works on each frame, measured on
// the headless host, whose sleep and clock are virtual: what a frame takes
// here is its drawing and arithmetic alone, without the 8 ms sleep.
//
//   skarvel-figures [--data DIR] [--keys FILE] [--frames N] [--clock-step MS]
//
// --data DIR        the directory with the game's data files (default: .)
// --keys FILE       key script, lines "FRAME KEY..." (A, Z, SPACE, SHIFT,
//                   RETURN, TAB, or - for none) held from that frame on;
//                   without it a busy built-in script: fire and bomb every
//                   few frames, up and down in turn
// --frames N        frames to run in all, over as many games as it takes
//                   (default 20000)
// --clock-step MS   virtual milliseconds one clock reading takes (default
//                   20); only the busy waits of the crash and the mission
//                   message depend on it
//
// Each frame is timed from one start of the loop's pass to the next. Frames
// that ran the crash sequence or the mission message (both busy waits on the
// clock by design), and the passes that end a game and start the next, are
// counted apart; the percentiles are over the others.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/startup.h"
#include "game/form1.h"
#include "host/headless_host.h"
#include "platform/errors.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimingHost : public host::HeadlessHost {
 public:
  game::TForm1* form = nullptr;
  std::vector<double> plain_us;   // frames of flying
  std::vector<double> paused_us;  // crash, mission, end and start of a game

  void frame_begin() override {
    const Clock::time_point now = Clock::now();
    if (form != nullptr && timing_) {
      const double us =
          std::chrono::duration<double, std::micro>(now - last_).count();
      const bool paused = form->lives != lives_ || form->missions != missions_;
      (paused ? paused_us : plain_us).push_back(us);
    }
    if (form != nullptr) {
      lives_ = form->lives;
      missions_ = form->missions;
      timing_ = true;
    }
    host::HeadlessHost::frame_begin();
    // The host's own bookkeeping is not the game's work.
    last_ = Clock::now();
  }

 private:
  bool timing_ = false;
  Clock::time_point last_{};
  std::int32_t lives_ = 0;
  std::int64_t missions_ = 0;
};

bool parse_key(const std::string& word, std::set<int>& keys) {
  std::string w;
  for (char c : word) w += static_cast<char>(std::toupper(c));
  if (w == "-") return true;
  if (w == "A")
    keys.insert(host::VK_A);
  else if (w == "Z")
    keys.insert(host::VK_Z);
  else if (w == "SPACE")
    keys.insert(host::VK_SPACE);
  else if (w == "SHIFT")
    keys.insert(host::VK_SHIFT);
  else if (w == "RETURN")
    keys.insert(host::VK_RETURN);
  else if (w == "TAB")
    keys.insert(host::VK_TAB);
  else
    return false;
  return true;
}

bool read_keys(const std::string& file, host::HeadlessHost& host) {
  std::ifstream in(file);
  if (!in) {
    std::cerr << "skarvel-figures: cannot read " << file << "\n";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) {
      line.erase(hash);
    }
    std::istringstream words(line);
    long long frame = 0;
    if (!(words >> frame)) continue;
    std::set<int> keys;
    std::string word;
    while (words >> word) {
      if (!parse_key(word, keys)) {
        std::cerr << "skarvel-figures: " << file << ":" << number
                  << ": unknown key " << word << "\n";
        return false;
      }
    }
    host.hold_from(frame, keys);
  }
  return true;
}

// Busy flying: a shot and a bomb every 8 frames, the ship up for 20 frames
// and down for 20 in turn, forwards and back now and then.
void busy_keys(host::HeadlessHost& host, std::int64_t frames) {
  for (std::int64_t f = 1; f <= frames; f += 4) {
    std::set<int> keys;
    if ((f / 4) % 2 == 0) {
      keys.insert(host::VK_RETURN);
      keys.insert(host::VK_TAB);
    }
    keys.insert((f / 20) % 2 == 0 ? host::VK_A : host::VK_Z);
    if ((f / 60) % 4 == 1) keys.insert(host::VK_SHIFT);
    if ((f / 60) % 4 == 3) keys.insert(host::VK_SPACE);
    host.hold_from(f, keys);
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(
      v.size() - 1, static_cast<std::size_t>(p / 100.0 * (v.size() - 1) + 0.5));
  return v[i];
}

void report(const char* what, const std::vector<double>& us) {
  if (us.empty()) {
    std::printf("%-32s none\n", what);
    return;
  }
  double sum = 0;
  for (double u : us) sum += u;
  std::printf(
      "%-32s %7zu frames  median %8.1f us  p90 %8.1f us  p99 %8.1f us  "
      "max %9.1f us  mean %8.1f us\n",
      what, us.size(), percentile(us, 50), percentile(us, 90),
      percentile(us, 99), *std::max_element(us.begin(), us.end()),
      sum / static_cast<double>(us.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = ".", keys;
  std::int64_t frames = 20000;
  std::int64_t clock_step = 20;
  app::ArgumentReader reader(argc, argv);
  while (reader.next()) {
    const std::string& a = reader.option();
    const bool known = a == "--data" || a == "--keys" || a == "--frames" ||
                       a == "--clock-step";
    if (!known) {
      std::cerr << "usage: skarvel-figures [--data DIR] [--keys FILE] "
                   "[--frames N] [--clock-step MS]\n";
      return 2;
    }
    if (a == "--frames" || a == "--clock-step") {
      const std::optional<std::int64_t> n = reader.count(1, INT32_MAX);
      if (!n) {
        std::cerr << "skarvel-figures: " << a
                  << " takes a whole number from 1 on\n";
        return 2;
      }
      (a == "--frames" ? frames : clock_step) = *n;
      continue;
    }
    const std::optional<std::string> value = reader.value();
    if (!value) {
      std::cerr << "skarvel-figures: " << a << " needs a value\n";
      return 2;
    }
    (a == "--data" ? data : keys) = *value;
  }

  TimingHost host;
  host.clock_step = static_cast<std::uint32_t>(clock_step);
  host.frame_limit = frames;
  host.default_answer = host::PromptResult{true, "Figures"};
  if (!keys.empty() && !read_keys(keys, host)) return 2;
  if (keys.empty()) busy_keys(host, frames);

  std::error_code ec;
  std::filesystem::current_path(data, ec);
  if (ec) {
    std::cerr << "skarvel-figures: cannot change into " << data << ": "
              << ec.message() << "\n";
    return 2;
  }

  std::unique_ptr<game::TForm1> form;
  int games = 0;
  const Clock::time_point began = Clock::now();
  try {
    form = app::create_main_window(host);
    host.form = form.get();
    while (app::press_return(*form)) ++games;
  } catch (const platform::EStopRun&) {
    // The frame budget is used up.
  } catch (const std::exception& e) {
    std::cerr << "skarvel-figures: the game stopped: " << e.what() << "\n";
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(Clock::now() - began).count();

  std::printf("%lld frames, %d games over, %lld missions, score %d, %.2f s\n",
              static_cast<long long>(form ? form->frames : 0), games,
              static_cast<long long>(form ? form->missions : 0),
              form ? form->score : 0, seconds);
  report("flying (percentiles here)", host.plain_us);
  report("crash, mission, game change", host.paused_us);
  std::vector<double> all = host.plain_us;
  all.insert(all.end(), host.paused_us.begin(), host.paused_us.end());
  report("all frames", all);
  return 0;
}
