#!/bin/sh
# qpn3host process and state with long signals and failing files, on the probe plug-in (which
# passes its input through):
# - 20 minutes of stereo at 48 kHz, generated and then read back from the file, render with a
#   peak memory under 100 MB, and the copy equals the file it was read from;
# - an output write cut off by the file size limit, killed or failing, leaves the old output
#   (and the old changes file) whole and no temporary file behind a failure or a signal;
# - a device, a folder or an oversized file is refused for --in, --state-in and state --load
#   with a message, as is an output too long for a WAV file, and a failed state --save keeps
#   the old state file;
# - a replaced file keeps its permissions (its temporary file is made with them), a link and a
#   pipe stay what they are.
#   process_files.sh TOOL MODULE FOLDER
set -u
tool=$1
module=$2
folder=$3
. "$(dirname "$0")/../../../tests/lib/file_checks.sh"
checks_in "$folder"

frames=57600000                     # 20 minutes at 48 kHz
bytes=$((44 + frames * 2 * 4))      # stereo, 32-bit float
limit_kb=100000

# Peak resident memory of a run in kilobytes (GNU time's %M), the run's own output on stdout.
peak_of() {
  /usr/bin/time -f "%M" -o peak.txt "$@" >run.txt 2>&1
  rc=$?
  cat run.txt
  peak=$(tail -n 1 peak.txt)
  return $rc
}

peak_of "$tool" process "$module" --generate sine:440 --channels 2 --rate 48000 --length $frames --offline \
  --out long.wav || fail "the generated render did not end well"
[ "$(wc -c <long.wav)" -eq $bytes ] || fail "long.wav holds $(wc -c <long.wav) bytes, not $bytes"
[ "$peak" -lt $limit_kb ] || fail "the generated render took $peak KB"
echo "generated render: $peak KB"

peak_of "$tool" process "$module" --in long.wav --offline --out copy.wav --changes copy.csv ||
  fail "the render from the file did not end well"
[ "$peak" -lt $limit_kb ] || fail "the render from the file took $peak KB"
echo "render from the file: $peak KB"
cmp -s long.wav copy.wav || fail "copy.wav differs from long.wav"
rm -f long.wav copy.wav

# The old output and changes, then runs that cannot finish writing.
"$tool" process "$module" --generate ramp --length 1000 --out old.wav --changes old.csv >/dev/null ||
  fail "the small render did not end well"
cp old.wav kept.wav
cp old.csv kept.csv
whole() {
  cmp -s old.wav kept.wav || fail "$1: old.wav was changed"
  cmp -s old.csv kept.csv || fail "$1: old.csv was changed"
}
# Files up to 1 MB (ulimit -f counts blocks of 512 or 1024 bytes): the default action of the
# signal kills the run at the limit.
(ulimit -f 1000 && exec "$tool" process "$module" --generate sine:440 --length 10000000 --out old.wav \
  --changes old.csv) >/dev/null 2>&1 && fail "a run over the file size limit succeeded"
whole "killed at the file size limit"
rm -f old.wav.*.part old.csv.*.part
# The signal ignored: the write fails, the run says so, and its temporary files are gone.
(trap '' XFSZ && ulimit -f 1000 && exec "$tool" process "$module" --generate sine:440 --length 10000000 \
  --out old.wav --changes old.csv) >/dev/null 2>error.txt && fail "a failing write succeeded"
grep -q "cannot write" error.txt || fail "a failing write gave no message: $(cat error.txt)"
whole "failing write"
ls old.wav.*.part old.csv.*.part >/dev/null 2>&1 && fail "a failing write left its temporary file"
# Killed while it writes.
"$tool" process "$module" --generate sine:440 --length 1000000000 --channels 1 --out old.wav \
  --changes old.csv >/dev/null 2>&1 &
pid=$!
while [ ! -s "old.wav.$pid.part" ] && kill -0 $pid 2>/dev/null; do :; done
kill -9 $pid
wait $pid 2>/dev/null
whole "killed while writing"
rm -f old.wav.*.part old.csv.*.part
# Ended by a signal it can catch: no temporary file is left either.
"$tool" process "$module" --generate sine:440 --length 1000000000 --channels 1 --out old.wav \
  --changes old.csv >/dev/null 2>&1 &
pid=$!
while [ ! -s "old.wav.$pid.part" ] && kill -0 $pid 2>/dev/null; do :; done
kill -TERM $pid
wait $pid 2>/dev/null
whole "terminated while writing"
ls old.wav.*.part old.csv.*.part >/dev/null 2>&1 && fail "a terminated run left its temporary file"
rm -f old.wav.*.part old.csv.*.part

# Inputs that are not regular files of a sane size.
mkdir folder
head -c 70000000 /dev/zero >huge.bin
refused() {
  what=$1
  shift
  "$tool" "$@" >/dev/null 2>error.txt
  rc=$?
  [ $rc -eq 1 ] || fail "$what: exit code $rc"
  grep -q "$what" error.txt || fail "$what: the message is $(cat error.txt)"
}
for input in /dev/zero folder; do
  refused "$input is not a regular file" process "$module" --in $input --out refused.wav
  refused "$input is not a regular file" process "$module" --generate ramp --state-in $input --out refused.wav
  refused "$input is not a regular file" state "$module" --load $input
done
refused "huge.bin is larger than" state "$module" --load huge.bin
# An output past the 32-bit sizes of a WAV file is refused before anything runs.
refused "would not fit a WAV file" process "$module" --generate silence --channels 1 --length 1100000000 \
  --out refused.wav
[ -e refused.wav ] && fail "a refused run wrote its output"

# A state saved, then a save that cannot be written keeps it.
"$tool" state "$module" --save old.state >/dev/null || fail "the state was not saved"
cp old.state kept.state
(trap '' XFSZ && ulimit -f 0 && exec "$tool" state "$module" --save old.state) >/dev/null 2>&1 &&
  fail "a failing state save succeeded"
cmp -s old.state kept.state || fail "a failing state save changed old.state"

# What is replaced: a private file stays private, a link stays a link to the new file, and
# a pipe (as /dev/null, a device) is written in place, not replaced by a file.
"$tool" process "$module" --generate ramp --length 100 --out "private out.wav" >/dev/null || fail "no private output"
chmod 600 "private out.wav"
"$tool" process "$module" --generate ramp --length 200 --out "private out.wav" >/dev/null || fail "no second private output"
[ "$(stat -c %a "private out.wav")" = 600 ] || fail "the replaced output's mode is $(stat -c %a "private out.wav")"
# Nor is its temporary file ever open to others, not even until its mode is set.
if command -v strace >/dev/null 2>&1; then
  strace -f -o calls.txt -e trace=openat "$tool" process "$module" --generate ramp --length 200 \
    --out "private out.wav" >/dev/null || fail "no third private output"
  grep '"private out.wav\.[0-9]*\.part".*O_CREAT' calls.txt | grep -qv ', 0600)' &&
    fail "the private output's temporary file was made as $(grep '\.part' calls.txt)"
fi
mkdir target
"$tool" process "$module" --generate ramp --length 100 --out target/linked.wav >/dev/null || fail "no linked output"
ln -s target/linked.wav link.wav
"$tool" process "$module" --generate ramp --length 200 --out link.wav >/dev/null || fail "no output through the link"
[ -L link.wav ] || fail "the link was replaced by a file"
[ "$(wc -c <target/linked.wav)" -eq 1644 ] || fail "the linked file holds $(wc -c <target/linked.wav) bytes, not 1644"
mkfifo pipe
exec 3<>pipe
"$tool" process "$module" --generate ramp --length 10 --out pipe >/dev/null 2>error.txt
exec 3<&-
[ -p pipe ] || fail "the pipe was replaced by a file"
grep -q "pipe: cannot write the header" error.txt || fail "a pipe's unwritable header: $(cat error.txt)"
# /dev/stdout on a pipe: a link to what is not a file, written through.
{ "$tool" state "$module" --save /dev/stdout 2>error.txt; echo $? >rc.txt; } | cat >piped.txt
[ "$(cat rc.txt)" = 0 ] || fail "a state saved to /dev/stdout: $(cat error.txt)"
grep -q "state saved" piped.txt || fail "a state saved to /dev/stdout did not reach the pipe"
# A rename that fails (a folder at the path) says so and leaves no temporary file.
mkdir folder.wav
refused "cannot write folder.wav" process "$module" --generate ramp --length 10 --out folder.wav
ls folder.wav.*.part >/dev/null 2>&1 && fail "a failed rename left its temporary file"

cd / && rm -rf "$folder"
checks_end
