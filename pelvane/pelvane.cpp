// The diagnostic window.
#include "pelvane/library/gui.h"

int main(int argc, char* argv[]) { return pelvane::main(argc, argv); }
