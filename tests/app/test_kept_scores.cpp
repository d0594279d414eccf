// Kept scores: the table's file read after the default table, written after
// each new entry by a new file renamed over the old, and a damaged file set
// aside with a warning, never lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/kept_scores.h"
#include "platform/errors.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using support::Game;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names as the prompt may give them: blanks at either end, a backslash, a
// tab and a line break (pasted), bytes that are not UTF-8, nothing at all.
const app::ScoreTable kOddTable = {{500, "  Ann  "},
                                   {400, "back\\slash"},
                                   {400, "tab\tand\nline"},
                                   {300, "\xff\xfe\x80"},
                                   {200, ""},
                                   {100, "Tarskell"},
                                   {0, "x"},
                                   {-5, "wrapped"}};

TEST(KeptScores, TheFileFormatKeepsEveryName) {
  const std::string text = app::format_score_table(kOddTable);
  app::ScoreTable back;
  std::string why;
  ASSERT_TRUE(app::parse_score_table(text, back, why)) << why;
  EXPECT_EQ(back, kOddTable);
  // One line a place, and no raw control byte in the file.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  EXPECT_EQ(text.find('\t'), std::string::npos);
}

TEST(KeptScores, DamagedTablesAreRefused) {
  const std::string good = app::format_score_table(kOddTable);
  const std::string header = "skarvel hall of fame 1\n";
  std::string eight;
  for (int k = 0; k < 8; ++k) eight += "10 a\n";
  const std::string cases[] = {
      "",
      "hall of fame\n" + eight,
      header,                                      // no entries
      header + "10 a\n",                           // too few
      header + eight + "10 a\n",                   // too many
      header + "10 a\n20 b\n" + eight.substr(10),  // rising
      header + "ten a\n" + eight.substr(5),
      header + "10\n" + eight.substr(5),       // no name
      header + "10 a\\q\n" + eight.substr(5),  // bad escape
      header + "99999999999 a\n" + eight.substr(5),
      good.substr(0, good.size() - 10),  // cut short
  };
  for (const std::string& text : cases) {
    app::ScoreTable t;
    std::string why;
    EXPECT_FALSE(app::parse_score_table(text, t, why)) << text;
    EXPECT_FALSE(why.empty());
  }
}

TEST(KeptScores, PathFollowsTheBaseDirectoryRules) {
  auto path = [](const char* data, const char* home) {
    return app::kept_scores_path([&](const char* name) {
      return std::string(std::string(name) == "HOME" ? home : data);
    });
  };
  EXPECT_EQ(path("/d", "/h"), fs::path("/d/skarvel/hall-of-fame"));
  EXPECT_EQ(path("", "/h"), fs::path("/h/.local/share/skarvel/hall-of-fame"));
  EXPECT_EQ(path("rel", "/h"),
            fs::path("/h/.local/share/skarvel/hall-of-fame"));
  EXPECT_EQ(path("", ""), fs::path());
}

// A game's new entry is written at once, and the next run starts with it.
TEST(KeptScores, NewEntryWrittenAndReadBackNextRun) {
  Game g;
  const fs::path file = g.dir.path() / "share" / "skarvel" / "hall-of-fame";
  std::ostringstream err;
  app::KeptScores kept(file, err);
  kept.load(g.f());  // no file yet: the defaults stay
  EXPECT_EQ(g.f().hi_score[1], 90);
  g.f().on_hall_of_fame_changed = [&] { kept.save(g.f()); };

  g.f().score = 55;
  g.host.prompt_answers.push_back({true, "Ann"});
  g.f().hall_of_fame();
  EXPECT_EQ(err.str(), "");
  ASSERT_TRUE(fs::exists(file));
  // Only the table and its lock are left in the folder: the new file was
  // renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()),
                          fs::directory_iterator()),
            2);

  Game next;
  app::KeptScores again(file, err);
  again.load(next.f());
  EXPECT_EQ(next.f().hi_score[5], 55);
  EXPECT_EQ(next.f().hi_name[5], "Ann");
  EXPECT_EQ(next.f().hi_score[8], 30);

  // A score that earns no place writes nothing.
  const auto written = fs::last_write_time(file);
  const std::string before = slurp(file);
  next.f().on_hall_of_fame_changed = [&] { again.save(next.f()); };
  next.f().score = 1;
  next.f().hall_of_fame();
  EXPECT_EQ(slurp(file), before);
  EXPECT_EQ(fs::last_write_time(file), written);
}

TEST(KeptScores, DamagedFileIsSetAsideNotLost) {
  Game g;
  const fs::path file = g.dir.path() / "hall-of-fame";
  g.dir.write("hall-of-fame", "scores!\n");
  g.dir.write("hall-of-fame.damaged", "an older one\n");
  std::ostringstream err;
  app::KeptScores kept(file, err);
  kept.load(g.f());
  EXPECT_EQ(g.f().hi_score[1], 90);  // the default table
  EXPECT_EQ(g.f().hi_name[1], "Tarskell");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(slurp(g.dir.path() / "hall-of-fame.damaged.1"), "scores!\n");
  EXPECT_EQ(slurp(g.dir.path() / "hall-of-fame.damaged"), "an older one\n");
  EXPECT_NE(err.str().find("damaged"), std::string::npos);
  EXPECT_NE(err.str().find("hall-of-fame.damaged.1"), std::string::npos);
  // The next entry starts a new file.
  g.f().score = 55;
  g.f().player_name = "Bo";
  EXPECT_TRUE(kept.save(g.f()));
  app::ScoreTable t;
  std::string why;
  EXPECT_TRUE(app::parse_score_table(slurp(file), t, why)) << why;
}

// Where the table cannot be written the game plays on with a warning, and
// a file that cannot be set aside is never written over.
TEST(KeptScores, FailuresAreSaidAndHarmNothing) {
  Game g;
  std::ostringstream err;
  g.dir.write("blocker", "a file where a folder should be");
  app::KeptScores blocked(g.dir.path() / "blocker" / "hall-of-fame", err);
  blocked.load(g.f());
  g.f().score = 55;
  EXPECT_FALSE(blocked.save(g.f()));
  EXPECT_NE(err.str().find("cannot keep the hall of fame"), std::string::npos);

  // A damaged table in a folder that refuses renames (read-only; as root
  // the folder refuses nothing, so a name clash stands in for it).
  const fs::path folder = g.dir.path() / "stuck";
  fs::create_directories(folder);
  std::ofstream(folder / "hall-of-fame") << "junk";
  for (int n = 0; n < 1000; ++n) {
    // Appended, not "." + to_string(n): GCC 12 at -O2 reports an overlap
    // there that cannot happen (-Werror=restrict).
    std::string name = "hall-of-fame.damaged";
    if (n > 0) name.append(".").append(std::to_string(n));
    std::ofstream(folder / name) << n;
  }
  std::ostringstream err2;
  app::KeptScores stuck(folder / "hall-of-fame", err2);
  stuck.load(g.f());
  EXPECT_NE(err2.str().find("cannot be set aside"), std::string::npos);
  EXPECT_FALSE(stuck.save(g.f()));
  EXPECT_EQ(slurp(folder / "hall-of-fame"), "junk");
}

// ---- Saves that fail, are cut short or race another game.

// The step of a save that a case interferes with.
enum class Step { kNone, kOpenNew, kWrite, kFsync, kClose, kRename, kLock };
enum class Act {
  kFail,       // the call fails with `err`
  kKill,       // the game is killed in the call (before it, or, for the
               // rename, just after it)
  kShort,      // every write takes 7 bytes at most
  kShortFail,  // one short write, then the next fails with `err`
  kPlantLink,  // a link to a victim file appears at the new file's name
  kSlow,       // the write takes 300 ms (another game saves meanwhile)
};

class FaultyOps : public app::FileOps {
 public:
  FaultyOps(Step step, Act act, int err, fs::path victim)
      : step_(step), act_(act), err_(err), victim_(std::move(victim)) {}

  int open(const std::string& path, int flags, mode_t mode) override {
    const bool lock = path.size() > 5 && path.ends_with(".lock");
    const bool fresh = (flags & O_EXCL) != 0;
    if (step_ == Step::kLock && lock && hit()) return -1;
    if (step_ == Step::kOpenNew && fresh) {
      if (act_ == Act::kPlantLink && !planted_) {
        planted_ = true;
        fs::create_symlink(victim_, path);
        planted_at_ = path;
      } else if (hit()) {
        return -1;
      }
    }
    return FileOps::open(path, flags, mode);
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (step_ == Step::kWrite) {
      if (act_ == Act::kSlow) usleep(300000);
      if (act_ == Act::kShort || (act_ == Act::kShortFail && writes_ == 0)) {
        ++writes_;
        return FileOps::write(fd, data, std::min<std::size_t>(size, 7));
      }
      if (act_ != Act::kSlow && hit()) return -1;
    }
    return FileOps::write(fd, data, size);
  }
  int fsync(int fd) override {
    return step_ == Step::kFsync && hit() ? -1 : FileOps::fsync(fd);
  }
  int close(int fd) override {
    if (step_ == Step::kClose && !closed_once_) {
      // The new file's close is the first one of a save.
      closed_once_ = true;
      if (hit()) {
        FileOps::close(fd);
        return -1;
      }
    }
    return FileOps::close(fd);
  }
  int rename(const std::string& from, const std::string& to) override {
    if (step_ == Step::kRename && act_ == Act::kKill) {
      const int r = FileOps::rename(from, to);
      raise(SIGKILL);
      return r;
    }
    return step_ == Step::kRename && hit() ? -1 : FileOps::rename(from, to);
  }

  fs::path planted_at_;

 private:
  // The fault strikes here: a kill ends the process, a failure sets errno.
  bool hit() {
    if (act_ == Act::kKill) raise(SIGKILL);
    if (act_ != Act::kFail && act_ != Act::kShortFail) return false;
    errno = err_;
    return true;
  }
  Step step_;
  Act act_;
  int err_;
  fs::path victim_;
  bool planted_ = false;
  bool closed_once_ = false;
  int writes_ = 0;
};

struct SaveFault {
  const char* name;
  Step step;
  Act act;
  int err;
  bool a_kept;  // game A's entry is in the table in the end
};

const SaveFault kSaveFaults[] = {
    {"nothing goes wrong", Step::kNone, Act::kFail, 0, true},
    {"the new file cannot be made (read-only disk)", Step::kOpenNew, Act::kFail,
     EROFS, false},
    {"killed as the new file is made", Step::kOpenNew, Act::kKill, 0, false},
    {"the disk is full", Step::kWrite, Act::kFail, ENOSPC, false},
    {"killed while writing", Step::kWrite, Act::kKill, 0, false},
    {"short writes", Step::kWrite, Act::kShort, 0, true},
    {"a short write, then the disk is full", Step::kWrite, Act::kShortFail,
     ENOSPC, false},
    {"the flush to the disk fails", Step::kFsync, Act::kFail, EIO, false},
    {"killed in the flush", Step::kFsync, Act::kKill, 0, false},
    {"the close fails", Step::kClose, Act::kFail, EIO, false},
    {"killed in the close", Step::kClose, Act::kKill, 0, false},
    {"the rename fails (another file system)", Step::kRename, Act::kFail, EXDEV,
     false},
    {"killed just after the rename", Step::kRename, Act::kKill, 0, true},
    {"the lock cannot be had", Step::kLock, Act::kFail, EROFS, false},
    {"a link planted at the new file's name", Step::kOpenNew, Act::kPlantLink,
     0, true},
    {"another game saves in the middle", Step::kWrite, Act::kSlow, 0, true},
};

// A table as a second game sees it: the game's names in order.
std::vector<std::string> names_in(const fs::path& file) {
  app::ScoreTable t;
  std::string why;
  EXPECT_TRUE(app::parse_score_table(slurp(file), t, why)) << why;
  std::vector<std::string> names;
  for (const auto& e : t) names.push_back(e.second);
  return names;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Two games run on one kept table; game A's save meets the fault, game B
// (which read the table before A saved) saves after it. In every case the
// table is the old one or the new one, B keeps A's entry whenever A wrote
// it, and nothing but the table and its lock is left in the folder.
TEST(KeptScores, SaveFaultsLoseNothing) {
  for (const SaveFault& c : kSaveFaults) {
    SCOPED_TRACE(c.name);
    Game a, b;
    const fs::path folder = a.dir.path() / "kept";
    const fs::path file = folder / "hall-of-fame";
    const fs::path victim = a.dir.path() / "victim";
    a.dir.write("victim", "precious\n");
    fs::create_directories(folder);
    app::ScoreTable start;
    for (int p = 1; p <= 8; ++p)
      start.emplace_back(a.f().hi_score[p], a.f().hi_name[p]);
    start[0] = {95, "Old"};
    std::ofstream(file, std::ios::binary) << app::format_score_table(start);
    const std::string old_text = slurp(file);
    // A new file an older game left when it was killed, named as it named
    // them then: gone after the next save.
    std::ofstream(folder / "hall-of-fame.new-4242") << "an entry lost\n";

    std::ostringstream err_a, err_b;
    FaultyOps ops(c.step, c.act, c.err, victim);
    app::KeptScores kept_a(file, err_a, ops);
    app::KeptScores kept_b(file, err_b);
    kept_a.load(a.f());
    kept_b.load(b.f());
    std::string failure;
    kept_a.on_failure = [&](const std::string& line) { failure = line; };

    const bool in_child = c.act == Act::kKill || c.act == Act::kSlow;
    if (in_child) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) _exit(kept_a.place_named(85, "FromA") ? 0 : 1);
      if (c.act == Act::kSlow) {
        usleep(100000);  // A holds the lock now, in its write
        EXPECT_TRUE(kept_b.place_named(75, "FromB")) << err_b.str();
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (c.act == Act::kKill) {
        EXPECT_TRUE(WIFSIGNALED(status));
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
    } else {
      EXPECT_EQ(kept_a.place_named(85, "FromA"), c.a_kept) << err_a.str();
      if (c.a_kept) {
        EXPECT_EQ(err_a.str(), "");
        EXPECT_EQ(failure, "");
      } else {
        // Said on standard error and in one line for the window.
        EXPECT_NE(err_a.str().find("cannot keep the hall of fame"),
                  std::string::npos);
        EXPECT_NE(failure.find("not kept"), std::string::npos);
        EXPECT_EQ(failure.find('\n'), std::string::npos);
      }
    }
    // The old table or the new one, whole.
    const std::vector<std::string> after_a = names_in(file);
    EXPECT_TRUE(has(after_a, "Old"));
    if (c.act != Act::kSlow) {
      EXPECT_EQ(has(after_a, "FromA"), c.a_kept);
      if (!c.a_kept) {
        EXPECT_EQ(slurp(file), old_text);
      }
    }
    if (c.act != Act::kSlow) {
      EXPECT_TRUE(kept_b.place_named(75, "FromB")) << err_b.str();
    }
    const std::vector<std::string> after_b = names_in(file);
    EXPECT_TRUE(has(after_b, "Old"));
    EXPECT_TRUE(has(after_b, "FromB"));
    EXPECT_EQ(has(after_b, "FromA"), c.a_kept);

    EXPECT_EQ(slurp(victim), "precious\n");
    if (!ops.planted_at_.empty()) {
      // The planted link is not ours to remove, and still points where
      // it did.
      EXPECT_EQ(fs::read_symlink(ops.planted_at_), victim);
      fs::remove(ops.planted_at_);
    }
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
      left.insert(e.path().filename().string());
    EXPECT_EQ(left,
              (std::set<std::string>{"hall-of-fame", "hall-of-fame.lock"}));
  }
}

// Only plain files of this user are taken for new files that killed games
// left: another user's file and a link stay as they are.
TEST(KeptScores, StaleNewFilesOfOthersStay) {
  Game g;
  const fs::path file = g.dir.path() / "hall-of-fame";
  g.dir.write("victim", "precious\n");
  g.dir.write("hall-of-fame.new-theirs", "someone else's\n");
  fs::create_symlink(g.dir.path() / "victim",
                     g.dir.path() / "hall-of-fame.new-link");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(
        chown((g.dir.path() / "hall-of-fame.new-theirs").c_str(), 65534, 65534),
        0);
  }
  std::ostringstream err;
  app::KeptScores kept(file, err);
  kept.load(g.f());
  EXPECT_TRUE(kept.place_named(85, "Ann")) << err.str();
  EXPECT_EQ(fs::exists(g.dir.path() / "hall-of-fame.new-theirs"), root);
  EXPECT_TRUE(fs::is_symlink(g.dir.path() / "hall-of-fame.new-link"));
  EXPECT_EQ(slurp(g.dir.path() / "victim"), "precious\n");
}

// A game that failed to save keeps its entry for the next save.
TEST(KeptScores, AnEntryNotWrittenWaitsForTheNextSave) {
  Game g;
  const fs::path file = g.dir.path() / "hall-of-fame";
  std::ostringstream err;
  FaultyOps full(Step::kWrite, Act::kFail, ENOSPC, {});
  app::KeptScores first(file, err, full);
  first.load(g.f());
  EXPECT_FALSE(first.place_named(85, "Early"));
  EXPECT_FALSE(fs::exists(file));
  // The same run, the disk freed: both entries go in with the next save.
  app::KeptScores kept(file, err);
  kept.load(g.f());
  EXPECT_TRUE(kept.place_named(85, "Early"));
  EXPECT_TRUE(kept.place_named(84, "Late"));
  const auto names = names_in(file);
  EXPECT_TRUE(has(names, "Early"));
  EXPECT_TRUE(has(names, "Late"));
}

// The window's line says a failure only until a save succeeds; entries
// that no save of the run could write are named as the run ends.
TEST(KeptScores, TheLastWordIsOnWhatWasNotKept) {
  class FullDisk : public app::FileOps {
   public:
    bool full = true;
    ssize_t write(int fd, const void* data, std::size_t size) override {
      if (!full) return FileOps::write(fd, data, size);
      errno = ENOSPC;
      return -1;
    }
  };
  Game g;
  const fs::path file = g.dir.path() / "hall-of-fame";
  const std::string lost_ann = "skarvel: the hall of fame in " + file.string() +
                               " was not kept: the entry \"Ann\" with 850 "
                               "points is not in it\n";
  for (const bool freed : {false, true}) {
    SCOPED_TRACE(freed ? "the disk freed for the name" : "the disk stays full");
    fs::remove(file);
    FullDisk disk;
    std::ostringstream err;
    std::vector<std::string> lines;
    {
      app::KeptScores kept(file, err, disk);
      kept.load(g.f());
      kept.on_failure = [&](const std::string& l) { lines.push_back(l); };
      EXPECT_FALSE(kept.place_opened(85, ""));
      disk.full = !freed;
      EXPECT_EQ(kept.place_named(85, "Ann"), freed);
      EXPECT_EQ(err.str().find(" points is not in it"), std::string::npos);
    }
    const std::string full_line =
        "The hall of fame was not kept: No space left on device";
    if (freed) {
      EXPECT_EQ(lines, (std::vector<std::string>{full_line, ""}));
      EXPECT_TRUE(has(names_in(file), "Ann"));
      EXPECT_EQ(err.str().find(" points is not in it"), std::string::npos);
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{full_line, full_line}));
      EXPECT_TRUE(err.str().ends_with(lost_ann)) << err.str();
    }
  }
}

// The place is kept as the prompt opens, so a game ended in the prompt (a
// signal, the window closed, the display gone) keeps it; the name follows
// when the prompt closes, without a second entry.
TEST(KeptScores, ThePlaceIsKeptAsThePromptOpens) {
  Game g;
  const fs::path file = g.dir.path() / "hall-of-fame";
  std::ostringstream err;
  app::KeptScores kept(file, err);
  app::KeptPlaceHost keeper(g.host, kept);
  kept.load(g.f());
  keeper.watch(&g.f());
  g.f().score = 85;
  std::vector<std::string> at_prompt;
  struct Watching : host::HostDecorator {
    using HostDecorator::HostDecorator;
    std::function<void()> seen;
    host::PromptResult input_box(const std::string& c, const std::string& p,
                                 const std::string& i,
                                 const std::string& d) override {
      seen();
      return inner_->input_box(c, p, i, d);
    }
  };
  // What the file holds while the prompt is open, from the host below.
  Watching below(g.host);
  below.seen = [&] { at_prompt = names_in(file); };
  app::KeptPlaceHost over(below, kept);
  over.watch(&g.f());
  const host::PromptResult got =
      over.input_box("HISCORES", "Congratulations", "", "Score: 850");
  EXPECT_TRUE(got.ok);
  ASSERT_FALSE(at_prompt.empty());
  EXPECT_EQ(std::count(at_prompt.begin(), at_prompt.end(), ""), 1);
  // Closed with a name: the same place takes it.
  EXPECT_TRUE(kept.place_named(85, "Ann"));
  const auto names = names_in(file);
  EXPECT_TRUE(has(names, "Ann"));
  EXPECT_EQ(std::count(names.begin(), names.end(), ""), 0);
  EXPECT_EQ(err.str(), "");

  // The window closed with "Bo" typed: the place keeps what was typed.
  struct Closing : host::HostDecorator {
    using HostDecorator::HostDecorator;
    host::PromptResult input_box(const std::string&, const std::string&,
                                 const std::string&,
                                 const std::string&) override {
      throw platform::EQuitDuringPrompt("Bo");
    }
  };
  Closing closing(g.host);
  app::KeptPlaceHost closed(closing, kept);
  closed.watch(&g.f());
  g.f().score = 84;
  EXPECT_THROW(closed.input_box("HISCORES", "", "", ""),
               platform::EQuitRequested);
  EXPECT_TRUE(has(names_in(file), "Bo"));
}

// A table that cannot be read is left where it is, never set aside as
// damaged, and nothing is written over it in that run; one that is read
// and too big is damaged.
TEST(KeptScores, UnreadableTablesAreLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool damaged;
  };
  const Case cases[] = {
      {"a FIFO",
       [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
      {"a link to /dev/zero",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
      {"100 MB",
       [](const fs::path& p) {
         std::ofstream(p) << "skarvel hall of fame 1\n";
         fs::resize_file(p, 100u << 20);
       },
       true},
      {"mode 000",
       [](const fs::path& p) {
         std::ofstream(p) << "skarvel hall of fame 1\n";
         fs::permissions(p, fs::perms::none);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game g;
    const fs::path file = g.dir.path() / "hall-of-fame";
    c.make(file);
    const auto type = fs::symlink_status(file).type();
    // Root reads a file of mode 000: the game then runs as another user,
    // in a child, in a folder that user may write to.
    const bool as_nobody = std::string(c.name) == "mode 000" && geteuid() == 0;
    pid_t child = -1;
    if (as_nobody) {
      fs::permissions(g.dir.path(), fs::perms::all);
      child = fork();
      ASSERT_GE(child, 0);
      if (child > 0) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the table was not left alone as another user";
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::none);
        EXPECT_FALSE(fs::exists(g.dir.path() / "hall-of-fame.damaged"));
        continue;
      }
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    }
    std::ostringstream err;
    app::KeptScores kept(file, err);
    kept.load(g.f());
    const bool left_alone =
        g.f().hi_name[1] == "Tarskell" &&  // the usual table
        err.str().find(c.damaged ? "is damaged" : "cannot be read") !=
            std::string::npos &&
        fs::exists(g.dir.path() / "hall-of-fame.damaged") == c.damaged &&
        (c.damaged || (fs::symlink_status(file).type() == type &&
                       !kept.place_named(85, "Ann") &&
                       fs::symlink_status(file).type() == type));
    if (as_nobody) _exit(left_alone ? 0 : 1);
    EXPECT_TRUE(left_alone) << err.str();
  }
}

}  // namespace
