#!/bin/sh
# Several machines on one machine: a GlusterFS volume on a local brick with
# two FUSE mounts of it, each mount standing for one machine. Nodes run
# through both mounts at once (half through each), then every answer record
# and user-day row is checked, and the sysop's probe (tallykin-sysop check
# --shared) runs on both mounts at once. Done twice: with the volume's
# default options, and with the options the README requires.
#
#   sh scripts/shared-folder-test.sh BUILD_DIR [NODES CALLERS]
#
# SHARED_VOLUME_OFF (volume options turned off) and SHARED_MOUNT_OPTIONS
# replace the required options in the second run, to try other settings.
#
# Needs root, /dev/fuse and Debian's glusterfs-server and glusterfs-client.
# glusterd and the brick listen on 127.0.0.1 only. Everything lives in a
# scratch folder of its own and is taken down at the end.
# Exit status: 0 as the README says (nothing lost with the required options
# and the probe calls them safe; the probe does not call the default volume
# safe when it lost data); 1 a fault; 77 the set-up cannot be built here
# (said why).
set -eu

BUILD=${1:?usage: shared-folder-test.sh BUILD_DIR [NODES CALLERS]}
NODES=${2:-8}
CALLERS=${3:-50}
BUILD=$(cd "$BUILD" && pwd)
WORKER=$BUILD/tests/node_worker
CHECK=$BUILD/tests/node_check
SYSOP=$BUILD/tallykin-sysop
for p in "$WORKER" "$CHECK" "$SYSOP"; do
  [ -x "$p" ] || { echo "shared-folder-test: $p is not built" >&2; exit 1; }
done

skip() { echo "shared-folder-test: skipped: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root (glusterd, mounts)"
[ -c /dev/fuse ] || skip "no /dev/fuse"
command -v glusterd >/dev/null && command -v mount.glusterfs >/dev/null ||
  skip "glusterfs-server and glusterfs-client are not installed"
# GlusterFS refuses "localhost" for a brick; the machine's own name must
# lead to the loopback address, so that nothing listens or connects beyond it.
HOST=$(hostname)
case "$(getent ahostsv4 "$HOST" | awk 'NR==1 {print $1}')" in
  127.*) ;;
  *) skip "$HOST does not resolve to a loopback address" ;;
esac
if command -v ss >/dev/null && ss -ltn | grep -q ':24007 '; then
  skip "a glusterd already listens on port 24007"
fi

WORK=$(mktemp -d /tmp/tallykin-shared.XXXXXX)
VOLUME=tallykin$$
GLUSTERD_PID=
cleanup() {
  set +e
  for m in a b; do mountpoint -q "$WORK/$m" && umount "$WORK/$m"; done
  if [ -n "$GLUSTERD_PID" ]; then
    gluster --mode=script volume stop "$VOLUME" force >/dev/null 2>&1
    gluster --mode=script volume delete "$VOLUME" >/dev/null 2>&1
    kill "$GLUSTERD_PID" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
mkdir -p "$WORK/state" "$WORK/brick" "$WORK/a" "$WORK/b" "$WORK/log"
cat >"$WORK/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $WORK/state
    option transport-type socket
    option transport.address-family inet
    option transport.socket.bind-address 127.0.0.1
    option transport.socket.listen-port 24007
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
glusterd -f "$WORK/glusterd.vol" -p "$WORK/glusterd.pid" -l "$WORK/log/glusterd.log" ||
  skip "glusterd does not start (see $WORK/log)"
sleep 1
GLUSTERD_PID=$(cat "$WORK/glusterd.pid")
gluster --mode=script volume create "$VOLUME" "$HOST:$WORK/brick" force >/dev/null ||
  skip "glusterd cannot make a volume on a local brick"
gluster --mode=script volume start "$VOLUME" >/dev/null || skip "the volume does not start"

# The options the README requires: no client-side caching of data, names
# or attributes that another client's change would not reach.
# SHARED_VOLUME_OFF and SHARED_MOUNT_OPTIONS try others in their place.
COHERENT_VOLUME=${SHARED_VOLUME_OFF-performance.open-behind performance.stat-prefetch performance.quick-read}
COHERENT_MOUNT=${SHARED_MOUNT_OPTIONS-attribute-timeout=0,entry-timeout=0,negative-timeout=0}

mountBoth() {
  for m in a b; do
    mount -t glusterfs ${1:+-o "$1"} "$HOST:/$VOLUME" "$WORK/$m" || skip "the FUSE mount fails"
  done
}
unmountBoth() { for m in a b; do umount "$WORK/$m"; done; }

# Runs the nodes and the probe on the mounts; prints one line of figures.
# Sets LOST (rows and answers lost or doubled) and PROBE (0 safe, 2 unsafe).
runBoth() {
  label=$1
  run=$WORK/a/$label
  mkdir "$run"
  sleep 1.2  # the directory reaches the other mount's caches of names
  start=$(date +%s.%N)
  n=1
  while [ $n -le "$NODES" ]; do
    if [ $((n % 2)) = 1 ]; then dir=$WORK/a/$label; else dir=$WORK/b/$label; fi
    (cd "$dir" && "$WORKER" $n "$CALLERS" FORM1 || echo "node $n exit $?" >>"$WORK/failed") &
    n=$((n + 1))
  done
  wait
  end=$(date +%s.%N)
  sleep 2  # nothing cached is left to hide a loss from the check
  figures=$(cd "$run" && "$CHECK" "$NODES" "$CALLERS" FORM1) && LOST=0 || LOST=1
  if [ -s "$WORK/failed" ]; then LOST=1; figures="$figures; $(tr '\n' ' ' <"$WORK/failed")"; rm -f "$WORK/failed"; fi
  mkdir "$run/probe"
  sleep 1.2
  (rc=0; "$SYSOP" check --shared "$WORK/a/$label/probe" >"$WORK/probe-a.out" || rc=$?; echo $rc >"$WORK/probe-a.rc") &
  (rc=0; "$SYSOP" check --shared "$WORK/b/$label/probe" >"$WORK/probe-b.out" || rc=$?; echo $rc >"$WORK/probe-b.rc") &
  wait
  PROBE=$(cat "$WORK/probe-a.rc")
  [ "$(cat "$WORK/probe-b.rc")" -gt "$PROBE" ] && PROBE=$(cat "$WORK/probe-b.rc")
  printf '%s: %d nodes x %d callers in %.1f s: %s\n' "$label" "$NODES" "$CALLERS" \
    "$(awk "BEGIN { print $end - $start }")" "$(echo "$figures" | tail -n 1)"
  printf '%s: probe: %s\n' "$label" "$(grep -h -E '^(safe|UNSAFE|not finished)' "$WORK"/probe-?.out | sort -u | tr '\n' ' ')"
}

status=0
mountBoth ""
runBoth default
DEFAULT_LOST=$LOST DEFAULT_PROBE=$PROBE
unmountBoth
for option in $COHERENT_VOLUME; do
  gluster --mode=script volume set "$VOLUME" "$option" off >/dev/null
done
mountBoth "$COHERENT_MOUNT"
runBoth coherent
unmountBoth

if [ "$LOST" != 0 ]; then
  echo "shared-folder-test: FAULT: with the required options data was lost" >&2
  status=1
fi
if [ "$PROBE" != 0 ]; then
  echo "shared-folder-test: FAULT: the probe does not call the volume with the required options safe" >&2
  cat "$WORK"/probe-?.out >&2
  status=1
fi
# A probe that could not finish its trials there has not called it safe
# either; only a "safe" on a volume that lost data is the probe's fault.
if [ "$DEFAULT_LOST" != 0 ] && [ "$DEFAULT_PROBE" = 0 ]; then
  echo "shared-folder-test: FAULT: the default volume lost data and the probe called it safe" >&2
  status=1
fi
exit $status
