// The diagnostic window.
#include "pelvane/library/gui.h"

int main() { return pelvane::main(); }
