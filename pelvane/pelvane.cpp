// The diagnostic window.
#include "common/cli/command_line.h"
#include "pelvane/library/gui.h"

namespace {

constexpr melvorin::Program PROGRAM{
    "pelvane",
    "usage: pelvane\n",
    "\n"
    "Opens the diagnostic window: choose a query file and reference files with their types, then run the level-1,\n"
    "level-2 or level-3 diagnostic. pelvane-check runs the same diagnostic in a terminal.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"};

}  // namespace

int main(int argc, char* argv[]) {
  // A status means that the command line is already answered, so the program ends with it here,
  // before pelvane::main starts; without one, the same argc and argv go on to pelvane::main.
  if (const auto status = melvorin::answer_help(PROGRAM, argc, argv)) return *status;
  return pelvane::main(argc, argv);
}
