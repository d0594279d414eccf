// The hosts that wrap another: a file the recording host cannot write is
// said once, and the game plays on through it unrecorded; the frame's end
// and the game's waits reach the wrapped host (the window shows its picture
// there) through the recording and the replaying host alike.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/headless_host.h"
#include "host/recording_host.h"

namespace {

TEST(Recording, AFileThatCannotBeWrittenIsSaidAndTheGamePlaysOn) {
  host::HeadlessHost inner;
  std::ostringstream err;
  host::RecordingHost recorder(inner, "/nonexistent/folder/game.keys", err);
  EXPECT_FALSE(recorder.recording());
  EXPECT_NE(err.str().find("/nonexistent/folder/game.keys"), std::string::npos);
  inner.hold_from(1, {host::VK_A});
  recorder.frame_begin();
  EXPECT_TRUE(recorder.key_down(host::VK_A));
  recorder.game_started();
}

TEST(Recording, TheFramesEndAndTheWaitsReachTheWrappedHost) {
  host::HeadlessHost inner;
  std::ostringstream err;
  host::RecordingHost recorder(inner, "/nonexistent/folder/game.keys", err);
  host::ReplayHost replay(inner, host::KeyScript{});
  for (host::Host* wrapper : {static_cast<host::Host*>(&recorder),
                              static_cast<host::Host*>(&replay)}) {
    wrapper->frame_end();
    wrapper->waiting();
    wrapper->waiting();
  }
  EXPECT_EQ(inner.frame_ends, 2);
  EXPECT_EQ(inner.waits, 4);
}

}  // namespace
