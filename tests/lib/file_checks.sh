# Sourced by the shell checks of programs' files: the check runs in a fresh folder of its own,
# and fail counts what went wrong; checks_end prints the outcome and exits with it.
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# checks_in FOLDER
checks_in() {
  rm -rf "$1"
  mkdir -p "$1" || exit 1
  cd "$1" || exit 1
}
checks_end() {
  [ $failures -eq 0 ] && echo "all passed"
  exit $((failures != 0))
}
