#!/usr/bin/env bash
# Sets up, builds the linux target and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"
# No user-facing program is built yet: run the simulated device end to end through the
# kernel layer and the platform checks in its place.
ctest --preset linux -L "platform|sim"
