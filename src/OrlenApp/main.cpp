/*
 * Hands the arguments to OrlenMain, whose result becomes the exit status.
 */
#include "Launch/OrlenMain.hpp"

int main(int argc, char** argv) { return orlen::OrlenMain::main(argc, argv); }
