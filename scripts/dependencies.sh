#!/bin/sh
# The system packages TALLYKIN needs, by what it is built for, and their
# installation. make, make demo, make test, make fuzz, make bench and .ci/run
# all come through here, so CI takes the path a new sysop takes.
#
#   scripts/dependencies.sh [--optional] GROUP...   check the groups, install what is missing
#   scripts/dependencies.sh --list GROUP...         print the groups' packages, one a line
#
# Groups: door (building the programs), test (make test: GoogleTest and the
# real clients the process tests drive), fuzz (clang and libFuzzer), bench
# (the benchmarks' yardsticks), web (building the web page), shared (make
# shared-folder-test: GlusterFS). Groups after --optional are wanted, not
# needed: when they cannot be installed the command names them and goes on.
#
# On Debian or Ubuntu, missing packages are installed with apt-get when run as
# root; otherwise the exact apt-get command is printed and the script fails.
# Elsewhere it names what it finds missing. TALLYKIN_DEPENDENCIES=skip skips
# every check (a packager's build root, a machine set up by hand).
set -eu

# ---------------------------------------------------------------- the groups
# One Debian package name a line; add a package to the list of the group that
# needs it (and, for other systems, a check in have() below).

# door: building and running the door and tallykin-sysop
DOOR_PACKAGES='
build-essential
cmake
pkg-config
libncurses-dev
'

# test: make test
TEST_PACKAGES='
libgtest-dev
libvterm-dev
socat
telnet
picocom
websockify
chromium
'

# web: the web page (its terminal comes from the npm registry at build time,
# its font from DejaVu)
WEB_PACKAGES='
nodejs
npm
fonts-dejavu-core
'

# fuzz: make fuzz
FUZZ_PACKAGES='
clang
libclang-rt-14-dev
'

# shared: make shared-folder-test (a GlusterFS volume with two FUSE mounts)
SHARED_PACKAGES='
glusterfs-server
glusterfs-client
'

# bench: the yardsticks of make bench (a missing one skips its comparison)
BENCH_PACKAGES='
libsqlite3-dev
liblmdb-dev
'

# ---------------------------------------------------------------- the work
say() { echo "tallykin: $*" >&2; }

packages_of() {
  case $1 in
    door) echo "$DOOR_PACKAGES" ;;
    test) echo "$TEST_PACKAGES" ;;
    fuzz) echo "$FUZZ_PACKAGES" ;;
    bench) echo "$BENCH_PACKAGES" ;;
    web) echo "$WEB_PACKAGES" ;;
    shared) echo "$SHARED_PACKAGES" ;;
    *) say "dependencies.sh: no group '$1' (door, test, fuzz, bench, web, shared)"; exit 2 ;;
  esac
}

# Without dpkg: whether what a package brings is here. 0 yes, 1 no, 2 cannot
# tell (a package added to a group above without a check here).
have() {
  case $1 in
    build-essential) command -v c++ >/dev/null && command -v make >/dev/null || return 1 ;;
    pkg-config) command -v pkg-config >/dev/null || return 1 ;;
    libncurses-dev) pkg-config --exists ncursesw 2>/dev/null || return 1 ;;
    libgtest-dev) [ -e /usr/include/gtest/gtest.h ] || [ -e /usr/local/include/gtest/gtest.h ] ;;
    libclang-rt-14-dev) command -v clang >/dev/null &&
      ls "$(clang -print-resource-dir)"/lib/*/*fuzzer* >/dev/null 2>&1 || return 1 ;;
    libsqlite3-dev) pkg-config --exists sqlite3 2>/dev/null || return 1 ;;
    liblmdb-dev) [ -e /usr/include/lmdb.h ] || [ -e /usr/local/include/lmdb.h ] ;;
    glusterfs-server) command -v glusterd >/dev/null || return 1 ;;
    glusterfs-client) command -v mount.glusterfs >/dev/null || return 1 ;;
    libvterm-dev) pkg-config --exists vterm 2>/dev/null || return 1 ;;
    cmake | socat | telnet | picocom | clang | websockify | chromium | tmux | npm) command -v "$1" >/dev/null || return 1 ;;
    nodejs) command -v node >/dev/null || return 1 ;;
    fonts-dejavu-core) [ -e /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || return 1 ;;
    *) return 2 ;;
  esac
}

list=no
needed=''
wanted=''
optional=no
for arg in "$@"; do
  case $arg in
    --list) list=yes ;;
    --optional) optional=yes ;;
    *) if [ $optional = yes ]; then wanted="$wanted $(packages_of "$arg")"; else needed="$needed $(packages_of "$arg")"; fi ;;
  esac
done
# shellcheck disable=SC2086  # the lists are words
needed=$(echo $needed)
wanted=$(echo $wanted)
if [ $list = yes ]; then
  for p in $needed $wanted; do echo "$p"; done
  exit 0
fi
[ "${TALLYKIN_DEPENDENCIES:-}" = skip ] && exit 0

missing_needed=''
missing_wanted=''
if command -v dpkg-query >/dev/null && command -v apt-get >/dev/null; then
  # shellcheck disable=SC2086
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' $needed $wanted 2>/dev/null |
    awk '$NF == "installed" && $(NF-1) == "ok" { sub(/:.*/, "", $1); print $1 }')
  # Node.js from elsewhere (NodeSource's nodejs brings npm, and conflicts
  # with Debian's npm package) counts as both.
  provided() {
    case $1 in
      nodejs) command -v node >/dev/null ;;
      npm) command -v npm >/dev/null ;;
      *) return 1 ;;
    esac
  }
  for p in $needed; do
    echo "$installed" | grep -qx "$p" || provided "$p" || missing_needed="$missing_needed $p"
  done
  for p in $wanted; do
    echo "$installed" | grep -qx "$p" || provided "$p" || missing_wanted="$missing_wanted $p"
  done
  missing="$missing_needed$missing_wanted"
  [ -z "$missing" ] && exit 0
  if [ "$(id -u)" = 0 ]; then
    say "installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    # Another apt run on the machine holds the lock for a while: wait for it.
    lock='-o DPkg::Lock::Timeout=600'
    # shellcheck disable=SC2086
    if apt-get $lock -q update >&2 && apt-get $lock install -y -q --no-install-recommends $missing >&2; then
      exit 0
    fi
    [ -z "$missing_needed" ] && { say "could not install$missing_wanted; going on without"; exit 0; }
    say "apt-get failed; the packages above are still missing"
    exit 1
  fi
  if [ -n "$missing_needed" ]; then
    say "missing packages; run as root: apt-get update && apt-get install -y$missing"
    exit 1
  fi
  say "optional packages missing (going on without); to add them, as root: apt-get update && apt-get install -y$missing_wanted"
  exit 0
fi

# Not Debian: look for what the packages bring.
unknown=''
for p in $needed $wanted; do
  status=0
  have "$p" || status=$?
  case $status in
    0) ;;
    1) case " $wanted " in *" $p "*) missing_wanted="$missing_wanted $p" ;; *) missing_needed="$missing_needed $p" ;; esac ;;
    *) unknown="$unknown $p" ;;
  esac
done
[ -n "$unknown" ] && say "no apt-get here, and no way to check for what these Debian packages bring:$unknown"
[ -n "$missing_wanted" ] && say "no apt-get here; optional, going on without what these Debian packages bring:$missing_wanted"
if [ -n "$missing_needed" ]; then
  say "no apt-get here; install your system's packages for what these Debian packages bring:$missing_needed"
  exit 1
fi
exit 0
