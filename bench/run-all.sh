#!/bin/sh
# Runs every benchmark against a build directory: run-all.sh <build dir>
set -e
build=$1
here=$(cd "$(dirname "$0")" && pwd)
echo "== idle wait (CPU while waiting for a key, key latency)"
"$build/bench/idle_wait" "$build/tallykin" "$here/../demo" 5
echo "== console (ANSI picture beside cat, key to screen beside a raw echo, idle CPU and calls)"
"$build/bench/console_bench" "$build/tallykin" "$here/../demo" "$build/bench/raw_echo" 60
echo "== answer files (results screen and a new caller's search, beside cat)"
"$build/bench/answer_files_bench"
echo "== a burst of 32 callers on one form (refusals, answers stored, total time)"
"$build/bench/lock_burst_bench"
if [ -x "$build/bench/recfile_bench" ]; then
  echo "== record file vs SQLite"
  "$build/bench/recfile_bench"
fi
echo "== tallykin-sysop results on a 100,000-record answer file, beside cat"
"$build/bench/sysop_results_bench" "$build/tallykin-sysop"
echo "== the caller's line (title and a 64 KB ANSI file to a pty caller beside cat, writes per KB, idle at the menu)"
"$build/bench/line_bench" "$build/tallykin" "$here/../demo" 60 "$build/bench/raw_echo"
echo "== slow callers (a 64 KB title read at 4 KB/s and 40 KB/s on a pty and a TCP socket, beside a fast reader)"
"$build/bench/slow_reader" "$build/tallykin" "$here/../demo" 5 3
echo "== a telnet caller sending commands without reading the answers (peak RSS beside a normal session)"
"$build/bench/telnet_storm_bench" "$build/tallykin" "$here/../demo" 200
echo "== a 1 MB title over telnet on TCP beside the same over a socketpair (stalls of the line)"
"$build/bench/telnet_title" "$build/tallykin" "$here/../demo" 24
echo "== the serial driver alone (64 KB through sendString, the UART model and its interrupts)"
"$build/bench/serial_bench" 50
echo "== the door's log (a line's cost, also when the disk is full)"
"$build/bench/door_log_bench"
