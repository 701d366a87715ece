# The command line of a script that takes no arguments, sourced by the scripts:
#   xh_no_arguments USAGE "$@"
# --help (or -h) anywhere prints USAGE on standard output and ends with 0; any other argument
# prints it on standard error and ends with 64; no argument goes on.
xh_no_arguments() {
  local usage=$1 arg
  shift
  for arg in "$@"; do
    if [ "$arg" = --help ] || [ "$arg" = -h ]; then
      printf '%s\n' "$usage"
      exit 0
    fi
  done
  if [ $# -gt 0 ]; then
    printf '%s: unexpected argument %s\n%s\n' "$(basename "$0")" "$1" "$usage" >&2
    exit 64
  fi
}
