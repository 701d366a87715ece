// The program's entry, callable from tests.
#pragma once

namespace xh::mixer {

// Environment switches of the program:
//   XH_MIXER_QUIT_AFTER_MS  quit after this many milliseconds
//   XH_MIXER_SCREENSHOT     PNG file of the main window, written just before that quit
int runMixer(int argc, char** argv);

}  // namespace xh::mixer
