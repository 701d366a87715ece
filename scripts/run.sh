#!/usr/bin/env bash
# Sets up, builds the linux target and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"
# The low-latency test host streams five seconds through the driver and the simulated
# XH-LN4 (in loopback) in its own process and writes what came back to a WAV file.
./build/linux/hosts/plyx/plyxhost --sim --seconds 5 --out build/linux/plyx-input.wav
