// The command line of the terminal programs: one parser and one frame for their `main`, so that both take their
// options, report usage errors and answer --help and --version the same way.
//
//   constexpr melvorin::OptionSpec OPTIONS[] = {{"output", 'o', true}, {"strict", 0, false}};
//   int main(int argc, char** argv) {
//     return melvorin::run_program(PROGRAM, argc, argv, OPTIONS, [](const melvorin::CommandLine& line) { … });
//   }
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace melvorin {

// A usage error: the program prints it with its usage line and exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  const char* long_name;  // "--output"'s "output"
  char short_name;        // 'o', or 0 for none
  bool takes_value;
};

struct CommandLine {
  struct Option {
    std::string name;  // the long name, whichever form was given
    std::string value;
  };
  std::vector<Option> options;  // in the order given
  std::vector<std::string> operands;

  // Whether the option was given at all, and its last value (empty when it was not given).
  bool has(std::string_view name) const;
  std::string last(std::string_view name) const;
};

struct Program {
  std::string_view name;   // "kavrel-summary"
  std::string_view usage;  // "usage: kavrel-summary [-o FILE] PATH...\n"
  std::string_view help;   // what --help prints after the usage line
};

// Parses the arguments after argv[0] with getopt_long: "--name VALUE", "--name=VALUE", "-n VALUE", "-nVALUE";
// operands may come between options, and "--" ends the options. -h/--help and --version are every program's own.
// Throws UsageError.
CommandLine parse_command_line(int argc, char** argv, std::span<const OptionSpec> options);

// The frame of a terminal program's main: parses the command line, answers --help and --version on standard output
// (status 0), reports a UsageError thrown by the parser or by `body` as "PROGRAM: PROBLEM" and the usage line on
// standard error (status 2), and otherwise returns what `body` returns.
int run_program(const Program& program, int argc, char** argv, std::span<const OptionSpec> options,
                const std::function<int(const CommandLine&)>& body);

// For a window program, whose toolkit takes options of its own and needs a display: when -h/--help or --version
// comes before any "--", prints what run_program prints for it and returns the exit status; otherwise nothing.
std::optional<int> answer_help(const Program& program, int argc, char** argv);

// The number of threads `-j N` (`--jobs N`) gives, or `absent` when the option is not given. Throws UsageError when
// N is not a whole number of at least 1.
unsigned jobs_of(const CommandLine& line, unsigned absent);

// The project's version, "1.0.0".
std::string_view version();

}  // namespace melvorin
