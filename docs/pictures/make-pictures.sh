#!/usr/bin/env bash
# Makes the README's pictures from the demo directory, so they can be made
# again whenever the output changes:
#   results-page.png      the html results page, drawn by headless Chromium
#   results-bulletin.png  the ansi bulletin as a terminal draws it: shown in
#                         tmux (through iconv, as a BBS terminal would decode
#                         CP437), captured with its colours, and drawn to PNG
#                         by Chromium from the capture
#   web-page.png          the web page in headless Chromium with the door's
#                         title on it, served by websockify in front of the
#                         door's service, as the README sets them up
# The demo directory has no answers, so the script gives its forms answers of
# made-up callers (a fixed seed: the same pictures every time) in a copy.
#
# Usage: docs/pictures/make-pictures.sh [build dir]   (default build/release)
# Installs what it needs (Debian: chromium, tmux, aha, fonts, socat,
# websockify) when run as root.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)
build=${1:-build/release}
out=$repo/docs/pictures

need=()
for pkg in chromium tmux aha fonts-dejavu-core socat websockify; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi
[ -x "$build/tallykin-sysop" ] || make all

[ -f "$build/web/xterm.js" ] || { echo "no web page in $build/web (the build needs npm)" >&2; exit 1; }

work=$(mktemp -d)
service=
bridge=
trap 'tmux kill-session -t tallykin-pictures 2>/dev/null || true
      for pid in $bridge $service; do kill "$pid" 2>/dev/null || true; done
      rm -rf "$work"' EXIT
cp -R demo/. "$work/"
rm -f "$work/run-demo.sh"

# One 70-byte answer record: name (26 bytes, NUL-filled), the date (year
# little-endian, day, month), 20 answer slots of 16 bits.
byte() { printf "\\\\x%02x" "$1"; }
record() {
  local name=$1 year=$2 month=$3 day=$4 bytes slot
  shift 4
  printf '%s' "$name"
  head -c $((26 - ${#name})) /dev/zero
  bytes="$(byte $((year & 255)))$(byte $((year >> 8)))$(byte "$day")$(byte "$month")"
  for slot in $(seq 20); do
    if [ $# -gt 0 ]; then bytes+="$(byte "$1")\\x00"; shift; else bytes+="\\x00\\x00"; fi
  done
  printf '%b' "$bytes"
}
# Callers answering with a lean: choice weights per question, "2 5 1 1" makes
# choice 2 the most likely. The choice is left in $picked, not echoed: a
# command substitution is a subshell, and bash seeds $RANDOM afresh in each.
pick() {
  local total=0 w r i=0
  for w in "$@"; do total=$((total + w)); done
  r=$((RANDOM % total))
  for w in "$@"; do
    i=$((i + 1))
    if [ "$r" -lt "$w" ]; then picked=$i; return; fi
    r=$((r - w))
  done
}
RANDOM=1991
for n in $(seq 1 48); do
  pick 6 9 4 2; a=$picked
  pick 7 3 5 6 4; b=$picked
  pick 8 2; c=$picked
  record "CALLER $n" 2026 12 $((1 + n % 22)) "$a" "$b" "$c"
done > "$work/survey.LCK"
for n in $(seq 1 31); do
  pick 5 1 4
  record "CALLER $n" 2026 12 $((3 + n % 19)) "$picked"
done > "$work/quick.LCK"

sysop=$(cd "$(dirname "$build/tallykin-sysop")" && pwd)/tallykin-sysop
"$sysop" -C "$work" results survey quick --format html -o "$work/results.html"
"$sysop" -C "$work" results survey --format ansi -o "$work/bulletin.ans"

shoot() {  # page, width, height, picture
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
    --window-size="$2,$3" --screenshot="$4" "file://$1" >/dev/null 2>&1
}
shoot "$work/results.html" 900 900 "$out/results-page.png"

# The bulletin in a terminal of 80 columns; the capture keeps its colours.
rows=$(($(grep -c $'\r' "$work/bulletin.ans") + 1))
tmux kill-session -t tallykin-pictures 2>/dev/null || true
tmux new-session -d -s tallykin-pictures -x 80 -y "$rows" \
  "iconv -f CP437 -t UTF-8 '$work/bulletin.ans'; sleep 60"
sleep 1
tmux capture-pane -p -e -t tallykin-pictures > "$work/capture.txt"
tmux kill-session -t tallykin-pictures
aha --black --title "bulletin" < "$work/capture.txt" \
  | sed 's|</head>|<style>body{margin:8px}pre{font-family:"DejaVu Sans Mono",monospace;font-size:15px;line-height:1.2}</style></head>|' \
  > "$work/capture.html"
shoot "$work/capture.html" 740 $((rows * 18 + 24)) "$out/results-bulletin.png"

# The web page: the door's service and the bridge on loopback ports, and a
# visitor who has given a name and sees the title.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
door=$(cd "$build" && pwd)/tallykin
web=$(cd "$build/web" && pwd)
service_port=$(free_port)
bridge_port=$(free_port)
mkdir "$work/web-door"
cp -R demo/. "$work/web-door/"
TMPDIR=$work TALLYKIN_CHARSET=UTF8 socat TCP-LISTEN:"$service_port",bind=127.0.0.1,reuseaddr,fork \
  EXEC:"$repo/scripts/tallykin-telnet $work/web-door $door" 2>/dev/null &
service=$!
websockify --web "$web" 127.0.0.1:"$bridge_port" 127.0.0.1:"$service_port" >/dev/null 2>&1 &
bridge=$!
sleep 1
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
{
  echo "open http://127.0.0.1:$bridge_port/"
  echo "waitrows 1 10000 name"
  echo "keys 1 $(hex $'Web Visitor\r')"
  echo "waitrows 1 10000 Press (Enter) to continue:"
  echo "shot 1 $out/web-page.png"
  echo "quit"
} | node tests/browser/page_driver.mjs 820 540 | grep -v '^ok' && { echo "the web page's picture failed" >&2; exit 1; }
echo "wrote $out/results-page.png, $out/results-bulletin.png and $out/web-page.png"
