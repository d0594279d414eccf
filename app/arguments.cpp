/*
 * Walks a copy of the arguments with one index: next() steps to an argument and splits
 * "--name=value", and value() and count() then read what belongs to it. The index starts on the
 * first argument, so next() has to be called before anything is read.
 */
#include "app/arguments.h"

#include "platform/numbers.h"

namespace app {

ArgumentReader::ArgumentReader(int argc, char** argv)
    : args_(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                     : std::vector<std::string>{}) {}

bool ArgumentReader::next() {
  if (started_) ++at_;
  started_ = true;
  inline_.reset();
  if (at_ >= args_.size()) return false;
  argument_ = option_ = args_[at_];
  if (option_.rfind("--", 0) == 0) {
    // The first '=' splits: "--data=a=b" gives "--data" and "a=b".
    if (const std::size_t eq = option_.find('='); eq != std::string::npos) {
      inline_ = option_.substr(eq + 1);
      option_.erase(eq);
    }
  }
  return true;
}

// An inline value can be read again, but a call without one takes a further argument, so callers
// ask once per option.
std::optional<std::string> ArgumentReader::value() {
  if (inline_) return inline_;
  if (at_ + 1 >= args_.size()) return std::nullopt;
  return args_[++at_];
}

std::optional<std::int64_t> ArgumentReader::count(std::int64_t least,
                                                  std::int64_t most) {
  const std::optional<std::string> text = value();
  if (!text) return std::nullopt;
  const std::optional<std::int64_t> n = platform::parse_count(*text, most);
  if (!n || *n < least) return std::nullopt;
  return n;
}

}  // namespace app
