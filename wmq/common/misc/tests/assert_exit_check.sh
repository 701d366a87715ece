#!/bin/sh
# Runs the assertion probe through the test runner given: the failed check must end the run
# with exit code 1 and its report on stderr, never wait on a message box (the test's time
# limit catches that).
runner="$1"
probe="$2"
err=$("$runner" "$probe" 2>&1 >/dev/null)
rc=$?
if [ "$rc" -ne 1 ]; then
  echo "expected exit code 1 after a failed check, got $rc" >&2
  exit 1
fi
case "$err" in
  *"WMQ_ASSERT( probe != 0L )"*) ;;
  *)
    echo "the report is missing from stderr: $err" >&2
    exit 1
    ;;
esac
echo "a failed check ended the run with exit code 1"
