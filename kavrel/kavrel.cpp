// The summary window.
#include "kavrel/library/gui.h"

int main(int argc, char* argv[]) { return kavrel::main(argc, argv); }
