#!/bin/sh
# Runs every fuzz target built in <build>/fuzz for <seconds> each, starting
# from the seeds in tests/fuzz/corpus/<target>/ and keeping what it learns in
# <build>/corpus/<target>/ (the seeds in the tree stay as they are). A crash,
# a sanitizer report, a broken invariant or a hang is written to
# <build>/findings/ and fails the run.
set -eu
build=${1:?usage: run.sh <build folder> <seconds>}
# The targets work in a scratch folder of their own: every path absolute.
build=$(cd "$build" && pwd)
seconds=${2:?usage: run.sh <build folder> <seconds>}
here=$(cd "$(dirname "$0")" && pwd)
status=0
mkdir -p "$build/findings"
for target in "$build"/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="$here/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  echo "== $name: $seconds s"
  if ! "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$corpus" $seeds \
       >"$build/findings/$name.log" 2>&1; then
    echo "!! $name found something: $build/findings/$name.log"
    tail -n 30 "$build/findings/$name.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^#[0-9]+ *DONE" "$build/findings/$name.log" | tail -n 2
  fi
done
exit $status
