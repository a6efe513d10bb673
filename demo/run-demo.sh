#!/bin/sh
# Runs the door in local mode on a fresh copy of the demo BBS directory, so the
# repository itself is never written. Usage: run-demo.sh <tallykin binary> <folder>
set -e
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$2"
mkdir -p "$2"
cp -R "$here"/. "$2"/
rm -f "$2/run-demo.sh"
cd "$2"
exec "$binary" DOOR.SYS
