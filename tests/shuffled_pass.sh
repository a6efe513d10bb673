#!/bin/sh
# Runs every test program once with its tests in a random order, to catch a
# test that passes only after (or before) another. The seed is printed on
# each program's first line; rerun a failure with
#   <program> --gtest_shuffle --gtest_random_seed=<seed>
set -e
cd "$1"
for program in test_*; do
  [ -x "$program" ] || continue
  ./"$program" --gtest_shuffle > "$program.shuffled.log" 2>&1 || {
    cat "$program.shuffled.log"
    echo "shuffled pass failed: $1/$program (seed on its first lines)"
    exit 1
  }
  grep -m1 'Randomizing' "$program.shuffled.log" | sed "s/^/$program: /"
done
