#include "sdl/windows.h"

#include <iostream>

#include "platform/file_system.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include <cstdio>
#endif

namespace sdl {

#ifdef _WIN32

namespace {

bool usable(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE &&
         GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

FineTimer::FineTimer() { timeBeginPeriod(1); }
FineTimer::~FineTimer() { timeEndPeriod(1); }

ProgramWords::ProgramWords() {
  // Given a file or a pipe (or the console of a program of the console
  // subsystem), the words go there as they are.
  if (usable(STD_ERROR_HANDLE) && usable(STD_OUTPUT_HANDLE)) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::FILE* ignored = nullptr;
    if (!usable(STD_OUTPUT_HANDLE)) {
      ignored = std::freopen("CONOUT$", "w", stdout);
    }
    if (!usable(STD_ERROR_HANDLE)) {
      ignored = std::freopen("CONOUT$", "w", stderr);
    }
    (void)ignored;
    std::cout.clear();
    std::cerr.clear();
    // The prompt the console printed as the program started stays above.
    std::fputs("\n", stdout);
    return;
  }
  boxed_ = true;
  old_out_ = std::cout.rdbuf(words_.rdbuf());
  old_err_ = std::cerr.rdbuf(words_.rdbuf());
}

void ProgramWords::window_opened() {
  if (!boxed_) return;
  boxed_ = false;
  std::cout.rdbuf(old_out_);
  std::cerr.rdbuf(old_err_);
}

ProgramWords::~ProgramWords() {
  if (!boxed_) return;
  std::cout.rdbuf(old_out_);
  std::cerr.rdbuf(old_err_);
  const std::string text = words_.str();
  if (text.empty()) return;
  MessageBoxW(nullptr, platform::wide_text(text).c_str(), L"Skarvel 2002",
              MB_OK | (text.find("skarvel: ") != std::string::npos
                           ? MB_ICONWARNING
                           : MB_ICONINFORMATION));
}

#else

FineTimer::FineTimer() {}
FineTimer::~FineTimer() {}
// A terminal or a file takes the program's words as they are.
ProgramWords::ProgramWords()
    : old_out_(std::cout.rdbuf()), old_err_(std::cerr.rdbuf()) {}
ProgramWords::~ProgramWords() {}
void ProgramWords::window_opened() { boxed_ = false; }

#endif

}  // namespace sdl
