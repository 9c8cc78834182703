// The summary window.
#include "common/cli/command_line.h"
#include "kavrel/library/gui.h"

namespace {

constexpr melvorin::Program PROGRAM{
    "kavrel",
    "usage: kavrel [PATH...]\n",
    "\n"
    "Opens the summary window, its list holding the files and folders given (more can be dropped onto it or\n"
    "chosen in it). kavrel-summary writes the same summary in a terminal. The toolkit's own options (-platform,\n"
    "-style, ...) are taken before the paths.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"};

}  // namespace

// answer_help gives an optional status. When it holds one, the program ends here with it and no
// window opens; when it is empty, the untouched arguments go on to kavrel::main, whose result
// becomes the exit status.
int main(int argc, char* argv[]) {
  // Answered before the window's toolkit starts, which needs a display.
  if (const auto status = melvorin::answer_help(PROGRAM, argc, argv)) return *status;
  return kavrel::main(argc, argv);
}
