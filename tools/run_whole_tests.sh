#!/usr/bin/env bash
# Runs every test binary whole, one process each, side by side. ctest runs
# each test in a process of its own; here state one test leaves behind meets
# the tests after it, as it would meet a second game in one process.
set -u
bin=$(cd "$1" && pwd)
jobs=${2:-4}
logs=$(mktemp -d)
run_one() {
  local t=$1 logs=$2 name
  name=$(basename "$t")
  # The binaries' own folder is where ctest runs them from.
  if (cd "$(dirname "$t")/../tests" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 900 "$t" >"$logs/$name.log" 2>&1); then
    echo "whole: $name passed"
  else
    echo "whole: $name FAILED"; grep -E '^\[  FAILED  \]|Failure$' -A6 "$logs/$name.log" | head -n 80
    touch "$logs/$name.failed"
  fi
}
export -f run_one
ls "$bin"/tests_* | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logs"
status=0
ls "$logs"/*.failed >/dev/null 2>&1 && status=1
rm -rf "$logs"
exit $status
