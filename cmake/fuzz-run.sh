#!/bin/sh
# Runs one fuzz target for a fixed time: writes its seeds, replays the kept regression
# inputs and fuzzes from both. Fails on any finding and prints the input that reproduces it.
#   fuzz-run.sh TARGET SECONDS WORKDIR [REGRESSIONS [SHARE]]
# XH_FUZZ_SECONDS_EACH, when set, replaces SECONDS; the target runs SHARE times as long.
set -u
exe=$1 seconds=${XH_FUZZ_SECONDS_EACH:-$2} work=$3 regressions=${4:-} share=${5:-1}
seconds=$(( seconds * share ))
rm -rf "$work"
mkdir -p "$work/new" "$work/seeds" "$work/findings"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# No fill of fresh blocks and a smaller quarantine: allocation-heavy targets run five times
# as fast; overflows and uses after free within a run are still found.
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=16}
# A sync segment of this run's own: every event set wakes all waiters of the platform
# layer's shared segment, and with other programs' waiters on it each wake cost a round of
# the scheduler. It lives in a private folder of the run's, removed with the work folder.
if [ -z "${XH_SYNC_NAMESPACE:-}" ]; then
  mkdir -m 700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run"
  export XH_SYNC_NAMESPACE=/xh-fuzz
fi
if ! XH_FUZZ_SEEDS_OUT="$work/seeds" "$exe" >"$work/seeds.log" 2>&1; then
  cat "$work/seeds.log"
  echo "$exe: writing the seeds failed"
  exit 1
fi
set -- "$work/new" "$work/seeds"
[ -n "$regressions" ] && [ -d "$regressions" ] && set -- "$@" "$regressions"
"$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/findings/" "$@" >"$work/log" 2>&1
rc=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
if [ $rc -ne 0 ]; then
  tail -n 80 "$work/log"
  for f in "$work"/findings/*; do
    [ -f "$f" ] || continue
    echo "reproducing input ($(wc -c <"$f") bytes), kept as $f:"
    od -A x -t x1 -v "$f" | head -n 64
    echo "replay: $exe $f"
  done
  exit 1
fi
echo "$(basename "$exe"): ${runs:-?} runs in ${seconds}s, no finding"
