// The program's entry, callable from tests.
#pragma once

class QApplication;

namespace xh::mixer {

// Environment switches of the program:
//   XH_MIXER_QUIT_AFTER_MS  quit after this many milliseconds
//   XH_MIXER_SCREENSHOT     PNG file of the main window, written just before that quit
int runMixer(int argc, char** argv);

// For a Japanese locale: Qt's texts and ours, and the interface font. The number of
// translators installed (each lives as long as the application).
int installTranslations(QApplication& app);

}  // namespace xh::mixer
