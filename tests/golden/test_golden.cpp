// Golden replays: committed key scripts played through the simulator, each
// held against the end state and the final picture it gave when it was last
// taken as right. Any change of behaviour shows up here as a changed number,
// sound count or surface hash.
//
// To take the present behaviour as the new golden results (only when the
// change is meant):
//
//     make golden
//
// It builds this test in build/test and runs it as
// `SKARVEL_UPDATE_GOLDENS=1 build/test/test_golden`, which rewrites the
// "expect" part of every tests/replays/golden/*.json (and the flight
// landscape from its generator below) instead of comparing, and passes.
//
// A case is tests/replays/golden/NAME.json:
//   "keys"        the key script beside it (the simulator's format)
//   "data"        a data directory beside it; absent: the committed data/
//   "clock_step"  virtual milliseconds per clock reading (crashes run their
//                 one-second flash in about 1000 / clock_step passes)
//   "frames"      the frame budget; absent: until the games end
//   "games"       games started one after another (default 1)
//   "name"        the answer to the hall-of-fame prompt; or "cancel": true
//   "expect"      the end state: the game's numbers, the hall of fame, the
//                 sounds counted by name, prompts, error boxes, and the
//                 FNV-1a 64 hash of the final surface (R, G, B of each pixel,
//                 rows from the top)
// The same case can be replayed by hand from the top of the repository:
//   build/test/skarvel-sim --data tests/replays/golden/flight
//       --keys tests/replays/golden/stage_change.keys --clock-step 200
//       --frames 3100 --screenshot /tmp/shot.bmp --state -
// (one command line).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/data_files.h"
#include "game/stages.h"
#include "tools/sim/json.h"
#include "tools/sim/sim.h"
#include "tools/soak/invariants.h"

namespace {

namespace fs = std::filesystem;
using sim::JsonValue;

const fs::path kGoldenDir =
    fs::path(SKARVEL_SOURCE_DIR) / "tests" / "replays" / "golden";

bool updating() {
  const char* v = std::getenv("SKARVEL_UPDATE_GOLDENS");
  return v != nullptr && std::string(v) == "1";
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  out.close();
  return !out.fail();
}

// A parsed value written back as compact JSON, members in their order.
std::string json_text(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBool:
      return v.boolean ? "true" : "false";
    case JsonValue::Kind::kNumber:
      return v.text;
    case JsonValue::Kind::kString:
      return sim::json_string(v.text);
    case JsonValue::Kind::kArray: {
      std::string s = "[";
      for (std::size_t k = 0; k < v.items.size(); ++k) {
        s += (k ? ", " : "") + json_text(v.items[k]);
      }
      return s + "]";
    }
    case JsonValue::Kind::kObject: {
      std::string s = "{";
      for (std::size_t k = 0; k < v.members.size(); ++k) {
        s += (k ? ", " : "") + sim::json_string(v.members[k].first) + ": " +
             json_text(v.members[k].second);
      }
      return s + "}";
    }
  }
  return "null";
}

// FNV-1a 64 over the red, green and blue bytes of every pixel, row by row.
std::string surface_hash(const platform::TCanvas& c) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const platform::TColor* p = c.data();
  for (int k = 0; k < platform::TCanvas::kWidth * platform::TCanvas::kHeight;
       ++k) {
    for (int shift : {16, 8, 0}) {
      h ^= (p[k] >> shift) & 0xffu;
      h *= 0x100000001b3ull;
    }
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// The members of the state that a golden result holds, in this order.
const char* const kStateFields[] = {
    "score",       "lives",   "stage",     "scroll_pos", "ship_x",
    "ship_y",      "fuel",    "shots_out", "bombs_out",  "mission_done",
    "controls_on", "frames",  "missions",  "games",      "random_calls",
    "hi_score",    "hi_name", "prompts",   "errors",     "start_visible",
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// The end of a run as the golden file writes it: name and JSON text.
Fields end_state(const sim::Result& r) {
  Fields out;
  std::string why;
  std::optional<JsonValue> state = sim::parse_json(r.state, &why);
  if (!state) {
    ADD_FAILURE() << "the simulator's state is not JSON: " << why;
    return out;
  }
  for (const char* name : kStateFields) {
    const JsonValue* v = state->find(name);
    out.emplace_back(name, v ? json_text(*v) : "null");
  }
  std::map<std::string, int> sounds;
  for (const auto& s : r.host->sounds) ++sounds[s.name];
  std::string counted = "{";
  for (const auto& [name, n] : sounds) {
    counted += (counted.size() > 1 ? ", " : "") + sim::json_string(name) +
               ": " + std::to_string(n);
  }
  out.emplace_back("sounds", counted + "}");
  out.emplace_back("surface", "\"" + surface_hash(r.form->Canvas) + "\"");
  return out;
}

// The flight landscape: flat ground 80 pixels high (so the stage fills at
// y 450 and 480 start inside it), no roof, and every hundred rows a target
// or a fuel tank standing in the air at the height the ship's shots fly at
// when it keeps to the top of the cave. A ship that climbs and keeps firing
// takes every one of them and never runs out of fuel; the rows end past
// where the stage 4 replay ends, and rows of zeros (no ground) follow up to
// the last row the stages use, which a landscape file must hold.
std::string flight_landscape() {
  std::string s;
  for (int row = 1; row <= game::kRowsTheStagesUse; ++row) {
    if (row > 8700) {
      s += "0 0 0 0\r\n";
      continue;
    }
    if (row % 200 == 0) {
      s += "80 0 20 420\r\n";
    } else if (row % 200 == 100) {
      s += "80 0 10 420\r\n";
    } else {
      s += "80 0 0 0\r\n";
    }
  }
  return s;
}

const fs::path kFlightLandscape = kGoldenDir / "flight" / "scape.txt";

// In update mode the generated files are written before anything replays.
void write_generated_files() {
  if (updating() && slurp(kFlightLandscape) != flight_landscape()) {
    ASSERT_TRUE(write_text(kFlightLandscape, flight_landscape()));
  }
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kGoldenDir, ec)) {
    if (e.path().extension() == ".json")
      names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, Replay) {
  write_generated_files();
  const std::string name = GetParam();
  const fs::path file = kGoldenDir / (name + ".json");
  std::string why;
  std::optional<JsonValue> golden = sim::parse_json(slurp(file), &why);
  ASSERT_TRUE(golden && golden->is(JsonValue::Kind::kObject))
      << file << ": " << why;

  sim::Options opts;
  opts.data_dir = SKARVEL_DATA_DIR;
  for (const auto& [key, v] : golden->members) {
    auto whole = [&](std::int64_t lo) {
      std::optional<std::int64_t> n = v.integer();
      EXPECT_TRUE(n && *n >= lo) << name << ": " << key;
      return n.value_or(lo);
    };
    if (key == "keys") {
      std::string text = slurp(kGoldenDir / v.text);
      ASSERT_FALSE(text.empty()) << "no key script " << v.text;
      ASSERT_TRUE(sim::parse_keys(text, opts.keys, why)) << v.text << why;
    } else if (key == "data") {
      opts.data_dir = (kGoldenDir / v.text).string();
    } else if (key == "clock_step") {
      opts.clock_step = static_cast<std::uint32_t>(whole(1));
    } else if (key == "frames") {
      opts.frames = whole(0);
    } else if (key == "games") {
      opts.games = static_cast<int>(whole(0));
    } else if (key == "name") {
      opts.name = v.text;
    } else if (key == "cancel") {
      opts.cancel = v.boolean;
    } else if (key != "expect") {
      ADD_FAILURE() << name << ": unknown member " << key;
    }
  }

  // The invariants of play hold at the top of every frame of a replay too.
  std::int64_t broken_at = 0;
  std::string broken;
  opts.on_frame = [&](game::TForm1& f, host::HeadlessHost& h) {
    if (broken_at != 0) return;
    if (const char* rule = soak::broken_invariant(f)) {
      broken_at = h.frame;
      broken = rule;
    }
  };
  std::ostringstream out, err;
  sim::Result r = sim::run(opts, out, err);
  ASSERT_EQ(r.exit_code, 0) << err.str();
  ASSERT_TRUE(r.form);
  EXPECT_EQ(broken_at, 0) << "at frame " << broken_at << ": " << broken;
  if (const char* rule = soak::broken_invariant(*r.form)) {
    ADD_FAILURE() << "at the end: " << rule;
  }

  const Fields actual = end_state(r);
  if (updating()) {
    std::string text = "{\n";
    for (const auto& [key, v] : golden->members) {
      if (key != "expect") {
        text += "  " + sim::json_string(key) + ": " + json_text(v) + ",\n";
      }
    }
    text += "  \"expect\": {\n";
    for (std::size_t k = 0; k < actual.size(); ++k) {
      text += "    " + sim::json_string(actual[k].first) + ": " +
              actual[k].second + (k + 1 < actual.size() ? ",\n" : "\n");
    }
    text += "  }\n}\n";
    ASSERT_TRUE(write_text(file, text)) << file;
    std::printf("golden result of %s written\n", name.c_str());
    return;
  }

  const JsonValue* expect = golden->find("expect");
  ASSERT_TRUE(expect && expect->is(JsonValue::Kind::kObject))
      << name << " has no expected result yet: run `make golden`";
  bool same = true;
  for (const auto& [key, actual_text] : actual) {
    const JsonValue* want = expect->find(key);
    const std::string golden_text = want ? json_text(*want) : "(absent)";
    EXPECT_EQ(actual_text, golden_text) << name << ": " << key;
    same = same && actual_text == golden_text;
  }
  EXPECT_EQ(expect->members.size(), actual.size())
      << name << ": the golden file holds members no replay gives";
  if (!same) {
    const fs::path shot =
        fs::path(SKARVEL_BINARY_DIR) / "golden-actual" / (name + ".bmp");
    fs::create_directories(shot.parent_path());
    r.form->Canvas.ToBitmap().SaveToFile(shot.string());
    ADD_FAILURE() << "the replay's final picture is in " << shot
                  << "; if the change is meant, run `make golden`";
  }
}

INSTANTIATE_TEST_SUITE_P(Replays, Golden, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string>& p) {
                           return p.param;
                         });

// The flight landscape is its generator's, and its data directory holds
// every other data file of the game.
TEST(GoldenFiles, FlightDataIsTheGenerators) {
  const fs::path dir = kGoldenDir / "flight";
  write_generated_files();
  EXPECT_TRUE(slurp(kFlightLandscape) == flight_landscape())
      << "run `make golden` to write it";
  for (const char* file : game::kDataFiles) {
    if (std::string_view(file) == game::kLandscapeFile) continue;
    EXPECT_TRUE(slurp(dir / file) == slurp(fs::path(SKARVEL_DATA_DIR) / file))
        << file << " differs from data/" << file;
  }
}

}  // namespace
