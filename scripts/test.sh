#!/usr/bin/env bash
# Sets up, builds all three targets and runs their tests:
#   linux  - everything, all tests
#   win64  - Windows x64 binaries, their tests under Wine
#   win32  - Windows x86 binaries, built and linked; host-side checks only
#   fuzz   - the parsers of outside input under libFuzzer, briefly
# Prints the time of each stage and each target's share of the whole run.
set -euo pipefail
source "$(dirname "$0")/lib/args.sh"
xh_no_arguments "usage: scripts/test.sh
  Sets up, builds the linux, win64, win32 and fuzz targets and runs their tests." "$@"
cd "$(dirname "$0")/.."
start=$(date +%s)
names=()
secs=()
running=""
running_since=0

summary() {
  local rc=$? total=$(( $(date +%s) - start )) i preset sum
  echo "=== time per stage"
  for i in "${!names[@]}"; do
    printf '  %-16s %5ds\n' "${names[$i]}" "${secs[$i]}"
  done
  # The stage that failed (or was interrupted) counts too.
  if [ -n "$running" ]; then
    names+=("$running")
    secs+=($(( $(date +%s) - running_since )))
    printf '  %-16s %5ds (failed)\n' "$running" "${secs[-1]}"
  fi
  for preset in linux win64 win32 fuzz; do
    sum=0
    for i in "${!names[@]}"; do
      [[ ${names[$i]} == *" $preset" ]] && sum=$(( sum + secs[i] ))
    done
    printf '  %-16s %5ds (%d%% of the run)\n' "$preset total" "$sum" $(( total > 0 ? 100 * sum / total : 0 ))
  done
  if [ "$rc" -eq 0 ]; then
    echo "=== done in ${total}s"
  else
    echo "=== failed after ${total}s"
  fi
}
trap summary EXIT

stage() {
  local name=$1 t0
  shift
  echo "=== $name ($(( $(date +%s) - start ))s elapsed)"
  t0=$(date +%s)
  running=$name running_since=$t0
  "$@"
  running=""
  names+=("$name")
  secs+=($(( $(date +%s) - t0 )))
}

quiet() { "$@" >/dev/null; }

stage setup bash scripts/setup.sh
jobs=$(nproc)

# The same sources from a folder whose path has capitals and a space: the tests that find
# modules, programs and files by path must pass there too. A tree whose own path has both has
# just built and run them there.
path_check() {
  local root copy
  if [[ $PWD == *" "* && $PWD == *[[:upper:]]* ]]; then
    echo "the tree's own path has capitals and a space: its linux tests ran there"
    return 0
  fi
  root=$(mktemp -d)
  copy="$root/Path Check/XH-LN4 Tree"
  mkdir -p "$copy"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$copy"
  else
    tar --exclude=./build -cf - . | tar -xf - -C "$copy"
  fi
  (
    cd "$copy"
    export CCACHE_BASEDIR="$copy"
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j "$jobs" --target plyx_tests qpn3host_tests qpn3host >/dev/null
    ctest --preset linux -j "$jobs" -R '^(plyx_tests|qpn3host_tests|qpn3host_tool)$' --output-on-failure
  ) || { rm -rf "$root"; return 1; }
  rm -rf "$root"
}

# Tests run one per core (Wine tests one per two cores, at least two at once), so that
# timing-sensitive tests stay reliable on small machines.
for preset in linux win64 win32; do
  test_jobs=$jobs
  [ "$preset" = win64 ] && test_jobs=$(( jobs > 3 ? jobs / 2 : 2 ))
  stage "configure $preset" quiet cmake --preset "$preset"
  stage "build $preset" cmake --build --preset "$preset" -j "$jobs"
  stage "test $preset" ctest --preset "$preset" -j "$test_jobs" --output-on-failure
  [ "$preset" = linux ] && stage "path check linux" path_check
done

# Fuzz targets (clang, sanitizers): each runs for a short fixed time, all on every core.
stage "configure fuzz" quiet cmake --preset fuzz
stage "build fuzz" cmake --build --preset fuzz -j "$jobs"
# The whole stage stays within about two minutes on two cores: the time of each target shrinks
# as targets are added (10 s at most). A target with a larger share (the last argument of its
# command) takes that many times the time, and counts that many times here.
fuzz_targets=$(ctest --preset fuzz -N | sed -n 's/^Total Tests: *//p')
fuzz_shares=$(ctest --preset fuzz -N -V | sed -n 's/.*Test command: .*fuzz-run\.sh.* "\([0-9][0-9]*\)"$/\1/p' |
              awk '{ s += $1 } END { print s + 0 }')
[ "${fuzz_shares:-0}" -gt 0 ] || fuzz_shares=${fuzz_targets:-1}
fuzz_seconds=$(( 2 * 110 / (fuzz_shares > 0 ? fuzz_shares : 1) ))
export XH_FUZZ_SECONDS_EACH=$(( fuzz_seconds > 10 ? 10 : fuzz_seconds ))
echo "=== fuzzing $fuzz_targets targets ($fuzz_shares shares) for ${XH_FUZZ_SECONDS_EACH}s a share"
stage "test fuzz" ctest --preset fuzz -j "$jobs"
