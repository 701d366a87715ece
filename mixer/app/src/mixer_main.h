// The program's entry, callable from tests.
#pragma once

#include <optional>

class QApplication;

namespace xh::mixer {

// Environment switches of the program:
//   XH_MIXER_QUIT_AFTER_MS  quit after this many milliseconds
//   XH_MIXER_SCREENSHOT     PNG file of the main window, written just before that quit
int runMixer(int argc, char** argv);

// Exit code of a start that finds no display to open its window on.
inline constexpr int kExitNoDisplay = 1;
// Exit code of a start that meets named objects it may not trust (the platform layer says
// which, in one line) or cannot make them at all (said here): without them it can neither be
// one instance nor take the device.
inline constexpr int kExitUntrustedObjects = 2;

// The command line before Qt sees it: --help, unknown options (Qt's own are let through) and
// more than one scene file. The exit code when the program is to end here; platformGiven tells
// whether Qt's -platform option was given.
std::optional<int> checkCommandLine(int argc, const char* const* argv, bool* platformGiven);

// True on a Unix desktop without DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM or -platform.
bool displayMissing(bool platformGiven);

// For a Japanese locale: Qt's texts and ours, and the interface font. The number of
// translators installed (each lives as long as the application).
int installTranslations(QApplication& app);

}  // namespace xh::mixer
