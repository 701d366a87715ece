#!/usr/bin/env bash
# Sets up, builds the linux target and runs the main job.
set -euo pipefail
source "$(dirname "$0")/lib/args.sh"
xh_no_arguments "usage: scripts/run.sh
  Sets up, builds the linux main job and starts the mixer on the simulated XH-LN4.
  XH_MIXER_QUIT_AFTER_MS  quit after this many milliseconds (default 5000)
  XH_MIXER_SCREENSHOT     save the window as this PNG file first" "$@"
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
# Only what the main job and the README's examples start; the test command builds the rest.
cmake --build --preset linux --target main_job -j "$(nproc)"
# The mixer on the simulated XH-LN4 (plugged in behind the in-process bulk library when no
# device is listed), offscreen unless a display is set; it quits after XH_MIXER_QUIT_AFTER_MS
# and leaves a screenshot of its window.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
# Qt wants a runtime folder; one made here is removed when the run ends.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
XH_MIXER_QUIT_AFTER_MS=${XH_MIXER_QUIT_AFTER_MS:-5000} \
XH_MIXER_SCREENSHOT=${XH_MIXER_SCREENSHOT:-build/linux/mixer-shot.png} \
  ./build/linux/mixer/app/Tarnmix_XH-LN4
echo "Mixer window saved to ${XH_MIXER_SCREENSHOT:-build/linux/mixer-shot.png}"
