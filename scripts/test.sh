#!/usr/bin/env bash
# Sets up, builds all three targets and runs their tests:
#   linux  - everything, all tests
#   win64  - Windows x64 binaries, Windows tests under Wine
#   win32  - Windows x86 binaries, built and linked; host-side checks only
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
stage() { echo "=== $1 ($(( $(date +%s) - start ))s elapsed)"; }

stage setup
bash scripts/setup.sh
jobs=$(nproc)

for preset in linux win64 win32; do
  stage "configure $preset"
  cmake --preset "$preset" >/dev/null
  stage "build $preset"
  cmake --build --preset "$preset" -j "$jobs"
  stage "test $preset"
  ctest --preset "$preset"
done
stage "done in $(( $(date +%s) - start ))s"
