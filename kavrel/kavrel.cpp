#include "kavrel/library/gui.h"

int main(int argc, char* argv[]) { kavrel::main(argc, argv); }
