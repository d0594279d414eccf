// The platform's run-time error. File reads that fail raise it with the
// message the user sees; the window's event handling shows that message in an
// error box with a full stop added and goes on serving the window.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

class EPlatformError : public std::runtime_error {
 public:
  explicit EPlatformError(const std::string& message,
                          const std::string& detail = "")
      : std::runtime_error(message), detail_(detail) {}
  // What standard error tells beyond the message: the file and the reason
  // ("sprites2.bmp: 24-bit pictures with bit fields are not read"); empty
  // when the message says it all.
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// Thrown by a host when the user closed the window: it unwinds whatever runs
// (also a game in progress) back to the program's entry, which then ends.
class EQuitRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "quit requested"; }
};

// The window was closed while the name prompt was open: what the field held
// then goes with it.
class EQuitDuringPrompt : public EQuitRequested {
 public:
  explicit EQuitDuringPrompt(std::string typed) : typed_(std::move(typed)) {}
  const std::string& typed() const { return typed_; }

 private:
  std::string typed_;
};

// Thrown by the headless host when the simulator's frame budget is used up.
class EStopRun : public std::exception {
 public:
  const char* what() const noexcept override { return "run stopped"; }
};

}  // namespace platform
