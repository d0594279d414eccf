// The one reader of command-line arguments: the game's command line and
// every tool's take their options through it, in one form. An option is
// "--name" alone, "--name value" or "--name=value"; a value that looks like
// an option is still the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}
  // The arguments after the program's name in argv.
  ArgumentReader(int argc, char** argv);

  // Moves on to the next argument; false when none is left.
  bool next();
  // The option's name: the argument up to any '=' ("--scale" of
  // "--scale=2"); an argument that is no option stands as it is.
  const std::string& option() const { return option_; }
  // The argument as given.
  const std::string& argument() const { return argument_; }
  // Whether the option came as "--name=value".
  bool has_inline_value() const { return inline_.has_value(); }
  // The option's value: what follows its '=', else the next argument, which
  // is taken; none when there is no next argument.
  std::optional<std::string> value();
  // The value as a whole number from `least` to `most` (decimal digits
  // alone); none when there is no value or it is another.
  std::optional<std::int64_t> count(std::int64_t least, std::int64_t most);

 private:
  std::vector<std::string> args_;
  std::size_t at_ = 0;
  bool started_ = false;
  std::string argument_, option_;
  std::optional<std::string> inline_;
};

}  // namespace app
