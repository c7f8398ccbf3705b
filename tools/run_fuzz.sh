#!/usr/bin/env bash
# Runs every built fuzz target for a few seconds on its seed corpus.
set -eu
bin=$(cd "$1" && pwd)
secs=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
artifacts="$(dirname "$bin")/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
for t in "$bin"/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  seeds="$root/fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${secs}s"
  # A fixed seed keeps the run repeatable; -timeout turns one slow input into a
  # finding instead of a stalled run, and timeout(1) is the last guard. Inputs
  # go up to 64 KiB, past the sizes where the cost of a reader shows.
  if ! (cd "$work" && timeout $((secs + 120)) "$t" -seed=1 -max_total_time="$secs" -timeout=20 -max_len=65536 \
        -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$artifacts/$name-" "$work" >"$work.log" 2>&1); then
    echo "fuzz: $name FAILED (inputs kept in $artifacts)"; tail -n 60 "$work.log"; status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
