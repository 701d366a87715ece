#!/bin/sh
# An offline render tool on a long input and on outputs that cannot be written whole:
# - 16 Mi frames of 8-bit mono (a sparse file of 16 MiB, 128 MiB as samples in memory) render
#   within 128 MiB of address space, and the output holds every frame;
# - an output cut off by the file size limit fails with a message and leaves the old output
#   as it was, with no temporary file beside it.
#   render_files.sh TOOL FOLDER OUTPUT_CHANNELS [ARGUMENT...]
# The arguments go to every run, after --in and --out.
set -u
tool=$1
folder=$2
channels=$3
shift 3
rm -rf "$folder"
mkdir -p "$folder" || exit 1
cd "$folder" || exit 1
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A 32-bit little-endian field.
le32() {
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
# An 8-bit mono WAV file at 48 kHz of that many frames, silent but for its sparse zeros.
sparse_wav() {
  { printf 'RIFF'; le32 $(($2 + 36)); printf 'WAVEfmt '; le32 16
    printf '\001\000\001\000'; le32 48000; le32 48000; printf '\001\000\010\000data'; le32 $2; } >"$1"
  truncate -s $(($2 + 44)) "$1"
}

frames=16777216
sparse_wav long.wav $frames
(ulimit -v 131072 && exec "$tool" --in long.wav --out long_out.wav "$@") >run.txt 2>&1 ||
  fail "the long render did not end well: $(cat run.txt)"
want=$((44 + frames * channels * 4))
size=$(wc -c 2>/dev/null <long_out.wav || echo none)
[ "$size" = $want ] || fail "the long render wrote $size bytes, not $want"
rm -f long.wav long_out.wav

sparse_wav short.wav 48000
"$tool" --in short.wav --out old.wav "$@" >/dev/null 2>&1 || fail "the short render did not end well"
cp old.wav kept.wav
# Files up to 64 KiB (ulimit -f counts blocks of 512 or 1024 bytes); the signal ignored, the
# write fails.
(trap '' XFSZ && ulimit -f 64 && exec "$tool" --in short.wav --out old.wav "$@") >/dev/null 2>error.txt &&
  fail "a write over the file size limit succeeded"
grep -q "cannot write old.wav" error.txt || fail "a failing write said: $(cat error.txt)"
cmp -s old.wav kept.wav || fail "a failing write changed the old output"
ls old.wav.*.part >/dev/null 2>&1 && fail "a failing write left its temporary file"

[ $failures -eq 0 ] && echo "all passed"
exit $failures
