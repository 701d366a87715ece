/*
 * Passes the command line to runMixer, whose result becomes the exit code.
 */
#include "mixer_main.h"

int main(int argc, char** argv) { return xh::mixer::runMixer(argc, argv); }
