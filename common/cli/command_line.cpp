/*
 * Parses the arguments through getopt_long into long names with values, and wraps a program's body
 * so that usage errors end in status 2. run_program parses first, then answers help, then version,
 * and only then calls the body. answer_help scans argv by itself instead and leaves getopt
 * untouched. Parsing relies on getopt's global variables, so two parses must not run at the same
 * time.
 */
#include "common/cli/command_line.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <iostream>

namespace melvorin {
namespace {

constexpr OptionSpec COMMON_OPTIONS[] = {{"help", 'h', false}, {"version", 0, false}};

// getopt_long reports a long option without a short name by this value plus its index.
constexpr int LONG_ONLY = 256;

}  // namespace

bool CommandLine::has(std::string_view name) const {
  for (const Option& option : options)
    if (option.name == name) return true;
  return false;
}

std::string CommandLine::last(std::string_view name) const {
  std::string value;
  for (const Option& option : options)
    if (option.name == name) value = option.value;
  return value;
}

CommandLine parse_command_line(int argc, char** argv, std::span<const OptionSpec> options) {
  std::vector<OptionSpec> known(std::begin(COMMON_OPTIONS), std::end(COMMON_OPTIONS));
  known.insert(known.end(), options.begin(), options.end());

  // A leading ":" makes getopt_long report a missing value apart from an unknown option, and say nothing itself.
  std::string short_options = ":";
  std::vector<option> long_options;
  for (std::size_t i = 0; i < known.size(); ++i) {
    const OptionSpec& option = known[i];
    // The value leads back to the entry in the lookup below: version, at index 1, gets 257, beyond
    // the range of a char, so it cannot clash with a short name.
    const int value = option.short_name != 0 ? option.short_name : LONG_ONLY + int(i);
    long_options.push_back({option.long_name, option.takes_value ? required_argument : no_argument, nullptr, value});
    if (option.short_name != 0) {
      short_options += option.short_name;
      if (option.takes_value) short_options += ':';
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  CommandLine line;
  opterr = 0;
  optind = 0;  // GNU: start afresh
  for (int c; (c = getopt_long(argc, argv, short_options.c_str(), long_options.data(), nullptr)) != -1;) {
    // The argument just taken; for a short option in a cluster, optopt tells which.
    const std::string given = argv[optind - 1];
    const bool long_form = given.starts_with("--");
    if (c == '?') {
      if (!long_form) throw UsageError(std::string("unknown option -") + char(optopt));
      // getopt_long leaves optopt at 0 for an unknown long option and sets it when a flag is given
      // a value: "--help=x" is reported as --help.
      if (optopt != 0) throw UsageError("option " + given.substr(0, given.find('=')) + " takes no value");
      throw UsageError("unknown option " + given.substr(0, given.find('=')));
    }
    if (c == ':')
      throw UsageError("option " + (long_form ? given : std::string("-") + char(optopt)) + " needs a value");
    for (std::size_t i = 0; i < known.size(); ++i) {
      if ((known[i].short_name != 0 && c == known[i].short_name) || c == LONG_ONLY + int(i)) {
        line.options.push_back({known[i].long_name, known[i].takes_value ? optarg : ""});
        break;
      }
    }
  }
  // getopt_long has moved the operands behind the options in argv itself, so what remains from
  // optind on is operands.
  for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
  return line;
}

int run_program(const Program& program, int argc, char** argv, std::span<const OptionSpec> options,
                const std::function<int(const CommandLine&)>& body) {
  try {
    // A parse error wins over help: "--bogus --help" ends in status 2.
    const CommandLine line = parse_command_line(argc, argv, options);
    if (line.has("help")) {
      std::cout << program.usage << program.help << std::flush;
      // The flush above makes a failed write show in the stream state here.
      return std::cout ? 0 : 1;
    }
    if (line.has("version")) {
      std::cout << program.name << ' ' << version() << '\n' << std::flush;
      return std::cout ? 0 : 1;
    }
    return body(line);
  } catch (const UsageError& error) {
    std::cout.flush();
    std::cerr << program.name << ": " << error.what() << '\n' << program.usage;
    return 2;
  }
}

std::optional<int> answer_help(const Program& program, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // Whole arguments are compared, so "--hel" passes unnoticed here though getopt_long can accept
    // it; the first match wins, whereas run_program prefers help.
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") {
      std::cout << program.usage << program.help << std::flush;
      return std::cout ? 0 : 1;
    }
    if (argument == "--version") {
      std::cout << program.name << ' ' << version() << '\n' << std::flush;
      return std::cout ? 0 : 1;
    }
  }
  return std::nullopt;
}

std::string_view version() { return MELVORIN_VERSION; }

unsigned jobs_of(const CommandLine& line, unsigned absent) {
  if (!line.has("jobs")) return absent;
  const std::string text = line.last("jobs");
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  // For "4x" the parse stops at the x, short of the end; "-4" and an empty text fail outright, and
  // too large a number sets the error as well.
  if (error != std::errc() || end != text.data() + text.size() || jobs == 0)
    throw UsageError("-j needs a whole number of at least 1");
  return jobs;
}

}  // namespace melvorin
