// What a Windows player expects of a game that SDL leaves to the program,
// kept apart from the rest of the window so that only sdl/windows.cpp sees
// <windows.h> and its macros. On other systems each of these does nothing.
#pragma once

#include <sstream>
#include <string>

namespace sdl {

// Windows' timer at 1 ms while it lives (timeBeginPeriod), so that the
// frame's 8 ms sleep lasts 8 ms and not the default tick of 15.6 ms.
class FineTimer {
 public:
  FineTimer();
  ~FineTimer();
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;
};

// Where the program's words go. A program of Windows' GUI subsystem has no
// console of its own: what it writes reaches the console it was started
// from (AttachConsole), or a file or pipe it was given; with neither, the
// words said before the window opened (--help, a mistake on the command
// line, missing data) are shown in a message box as the program ends.
class ProgramWords {
 public:
  ProgramWords();
  ~ProgramWords();
  ProgramWords(const ProgramWords&) = delete;
  ProgramWords& operator=(const ProgramWords&) = delete;
  // The window opened: from now on it says what goes wrong.
  void window_opened();

 private:
  bool boxed_ = false;
  std::ostringstream words_;
  std::streambuf* old_out_ = nullptr;
  std::streambuf* old_err_ = nullptr;
};

}  // namespace sdl
