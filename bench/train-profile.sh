#!/bin/sh
# Configures the optimized build in <build folder> with a profile: builds an
# instrumented door there, runs bench/profile_workload on it, and configures
# the folder again to build with the counts (<build folder>/profile-data).
#   train-profile.sh <build folder> <jobs> [<CMake settings>...]
# Both builds use the one folder, so that every source and header has the
# same path in both and the counts match. A workload that cannot run (no
# pseudo-terminals, say) leaves no counts, and the build then goes without
# them: slower output, the same door.
set -e
build=$1
jobs=${2:-2}
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build"
build=$(cd "$build" && pwd)
data=$build/profile-data
rm -rf "$data" "$build/profiled"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" -DTALLYKIN_PROFILE_USE= \
  -DTALLYKIN_PROFILE_GENERATE="$data"
cmake --build "$build" -j "$jobs" --target tallykin profile_workload
if ! "$build/bench/profile_workload" "$build/tallykin" "$here/demo"; then
  echo "train-profile: the workload failed; the optimized build goes without a profile" >&2
  rm -rf "$data"
fi
mkdir -p "$data"
cmake -S "$here" -B "$build" "$@" -DTALLYKIN_PROFILE_GENERATE= -DTALLYKIN_PROFILE_USE="$data"
touch "$build/profiled"
