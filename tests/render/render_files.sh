#!/bin/sh
# An offline render tool on a long input and on outputs that cannot be written whole:
# - 16 Mi frames of 8-bit mono (a sparse file of 16 MiB, 128 MiB as samples in memory) render
#   within 128 MiB of address space, and the output holds every frame;
# - an output cut off by the file size limit fails with a message and leaves the old output
#   as it was, with no temporary file beside it;
# - an input read from a pipe or a FIFO, its data size known or not, renders as the file does;
# - an output (or meters) on standard output into a pipe holds the render alone, the status
#   line going to standard error; a stream's render there keeps the sizes of a stream.
#   render_files.sh TOOL FOLDER OUTPUT_CHANNELS [ARGUMENT...]
# The arguments go to every run, after --in and --out.
set -u
tool=$1
folder=$2
channels=$3
shift 3
. "$(dirname "$0")/../lib/file_checks.sh"
checks_in "$folder"

# A 32-bit little-endian field.
le32() {
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
# The header of an 8-bit mono WAV file at 48 kHz whose data chunk announces that many bytes.
wav_header() {
  printf 'RIFF'; le32 $(($1 + 36 & 0xFFFFFFFF)); printf 'WAVEfmt '; le32 16
  printf '\001\000\001\000'; le32 48000; le32 48000; printf '\001\000\010\000data'; le32 $1
}
# Such a file of that many frames, silent but for its sparse zeros.
sparse_wav() {
  wav_header $2 >"$1"
  truncate -s $(($2 + 44)) "$1"
}
# A render of "$tool" with FEED (unless "-") on its standard input through a pipe, its meters
# (when asked for) kept beside as NAME.csv.
#   render NAME FEED ARGUMENT...
render() {
  name=$1
  feed=$2
  shift 2
  : >errors.txt
  if [ "$feed" = - ]; then "$tool" "$@"; else cat "$feed" | "$tool" "$@"; fi >/dev/null 2>errors.txt ||
    fail "[$*] did not end well: $(cat errors.txt)"
  if [ -f meters.csv ]; then mv meters.csv "$name.csv"; else : >"$name.csv"; fi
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

# 10007 frames of noise, not whole blocks, from a file, a pipe and a FIFO.
head -c 10007 /dev/urandom >noise.raw
{ wav_header 10007; cat noise.raw; } >noise.wav
{ wav_header 4294967295; cat noise.raw; } >unsized.wav
render file - --in noise.wav --out file.wav "$@"
render piped noise.wav --in /dev/stdin --out piped.wav "$@"
render unsized unsized.wav --in /dev/stdin --out unsized_out.wav "$@"
mkfifo fifo.wav || fail "no FIFO made"
# Given up after a while: a tool that never opens the FIFO leaves its writer waiting.
timeout 60 sh -c 'cat noise.wav >fifo.wav' &
render fifo - --in fifo.wav --out fifo_out.wav "$@"
wait
for run in piped:piped unsized:unsized_out fifo:fifo_out; do
  cmp -s file.wav "${run#*:}.wav" || fail "the render of the ${run%:*} input differs from the file's"
  cmp -s file.csv "${run%:*}.csv" || fail "the meters of the ${run%:*} input differ from the file's"
done

# Standard output into a pipe: the file's render, or the stream's with the sizes of a stream.
# The header's 32-bit fields at bytes 4 and 40, as hexadecimal text.
sizes() { od -An -tx4 -j4 -N4 "$1"; od -An -tx4 -j40 -N4 "$1"; }
"$tool" --in noise.wav --out /dev/stdout "$@" 2>status.txt | cat >stdout.wav
cmp -s file.wav stdout.wav || fail "the render on standard output differs from the file's"
grep -q frames status.txt || fail "no status line on standard error: $(cat status.txt)"
cat unsized.wav | "$tool" --in /dev/stdin --out /dev/stdout "$@" 2>status.txt | cat >stream.wav
[ "$(sizes stream.wav | tr -d ' \n')" = ffffffffffffffff ] || fail "a stream's render says sizes $(sizes stream.wav)"
tail -c +45 file.wav >file.data
tail -c +45 stream.wav >stream.data
cmp -s file.data stream.data || fail "a stream's render on standard output differs from the file's"
if [ -s file.csv ]; then
  "$tool" --in noise.wav --out meters_run.wav "$@" --meters /dev/stdout 2>/dev/null | cat >stdout.csv
  cmp -s file.csv stdout.csv || fail "the meters on standard output differ from the file's"
fi

checks_end
