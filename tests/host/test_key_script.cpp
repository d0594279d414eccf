// Key scripts: the lines a recording writes read back as written, the
// answers of single queries, the version and data lines, and what is no
// script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_script.h"

namespace {

// The script lines the recording adds read back as written.
TEST(KeyScript, RecordedLinesRoundTrip) {
  const host::KeyHold hold{
      12,
      {host::VK_A, host::VK_TAB},
      {{host::VK_RETURN, {true, false}}, {host::VK_TAB, {false, true}}}};
  const std::vector<host::PromptResult> answers = {
      {true, ""}, {false, ""}, {true, "a b#c\\d\te\x01\xc3\xa5"}};
  std::string text = "# recorded\ngame\n" + host::key_hold_line(hold);
  for (const auto& a : answers) text += host::prompt_line(a);
  text += "end 40\n";
  host::KeyScript s;
  std::string why;
  ASSERT_TRUE(host::parse_key_script(text, s, why)) << why;
  ASSERT_EQ(s.holds.size(), 1u);
  const std::vector<host::KeyHold> holds = s.holds.unpacked();
  const std::vector<host::PromptResult> prompts = s.prompts.unpacked();
  ASSERT_EQ(holds.size(), 1u);
  EXPECT_EQ(holds[0], hold);
  ASSERT_EQ(s.prompts.size(), 3u);
  ASSERT_EQ(prompts.size(), 3u);
  for (std::size_t k = 0; k < answers.size(); ++k) {
    EXPECT_EQ(prompts[k].ok, answers[k].ok);
    EXPECT_EQ(prompts[k].text, answers[k].text);
  }
  EXPECT_EQ(s.games, 1);
  EXPECT_EQ(s.end_frame, 40);

  // Query by query, then the last answer, and from the next frame on the
  // held keys.
  EXPECT_TRUE(host::scripted_answer(&holds[0], 12, host::VK_RETURN, 0));
  EXPECT_FALSE(host::scripted_answer(&holds[0], 12, host::VK_RETURN, 1));
  EXPECT_FALSE(host::scripted_answer(&holds[0], 12, host::VK_RETURN, 5));
  EXPECT_FALSE(host::scripted_answer(&holds[0], 13, host::VK_RETURN, 0));
  EXPECT_FALSE(host::scripted_answer(&holds[0], 12, host::VK_TAB, 0));
  EXPECT_TRUE(host::scripted_answer(&holds[0], 13, host::VK_TAB, 0));
  EXPECT_TRUE(host::scripted_answer(&holds[0], 12, host::VK_A, 3));

  // A key named bare and with answers in one line is held from the next
  // frame on as its last answer says, and written back so.
  ASSERT_TRUE(host::parse_key_script("60 Z TAB=- TAB\n", s, why)) << why;
  const std::vector<host::KeyHold> both = s.holds.unpacked();
  ASSERT_EQ(both.size(), 1u);
  EXPECT_FALSE(host::scripted_answer(&both[0], 61, host::VK_TAB, 0));
  EXPECT_TRUE(host::scripted_answer(&both[0], 61, host::VK_Z, 0));
  host::KeyScript back;
  ASSERT_TRUE(host::parse_key_script(host::key_hold_line(both[0]), back, why));
  EXPECT_EQ(back.holds.unpacked(), both);

  for (const char* bad :
       {"5 RETURN=\n", "5 RETURN=+x\n", "prompt\n", "prompt maybe\n",
        "prompt ok a b\n", "prompt ok \\q\n", "game 2\n", "end x\n",
        "end 4 5\n"}) {
    EXPECT_FALSE(host::parse_key_script(bad, s, why)) << bad;
  }
}

// A byte-order mark before the first line is skipped, as a saved file may
// have it; one anywhere else is a fault of the line.
TEST(KeyScript, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  host::KeyScript s;
  std::string why;
  ASSERT_TRUE(host::parse_key_script("\xEF\xBB\xBFgame\n5 Z\n", s, why)) << why;
  EXPECT_EQ(s.games, 1);
  EXPECT_EQ(s.holds.size(), 1u);
  EXPECT_FALSE(
      host::parse_key_script("game\n\xEF\xBB\xBF"
                             "5 Z\n",
                             s, why));
  EXPECT_NE(why.find("line 2"), std::string::npos) << why;
}

TEST(KeyScript, VersionAndDataLines) {
  const std::string hash(64, 'a');
  host::KeyScript s;
  std::string why;
  ASSERT_TRUE(host::parse_key_script(host::version_line("1.0 beta#2") +
                                         "data " + std::string(64, 'A') +
                                         "\n1 A\n",
                                     s, why))
      << why;
  EXPECT_EQ(s.version, "1.0 beta#2");
  EXPECT_EQ(s.data_hash, hash);
  EXPECT_EQ(s.holds.size(), 1u);
  for (const std::string& bad : std::vector<std::string>{
           "version\n", "version a b\n", "version 1\nversion 2\n", "data\n",
           "data " + std::string(63, 'a') + "\n",
           "data " + std::string(64, 'g') + "\n",
           host::data_line(hash) + host::data_line(hash)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(host::parse_key_script(bad, s, why));
    EXPECT_EQ(why.rfind("line ", 0), 0u) << why;
  }
}

}  // namespace
