#!/bin/sh
# Removes an installation of TALLYKIN: every file that installing <build
# folder> under <prefix> puts there (found by installing into a scratch
# folder), then the folders of its own that are left empty. Files the sysop
# made there (a door folder copied elsewhere, edited units in /etc) are not
# touched.
#   uninstall.sh <build folder> <DESTDIR, may be empty> <prefix>
set -eu
build=$1
destdir=$2
prefix=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tallykin-uninstall.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" >/dev/null
removed=0
for file in $(cd "$scratch" && find . -type f -o -type l); do
  target=$destdir/${file#./}
  case $target in /*) ;; *) target=/$target ;; esac
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f "$target"
    removed=$((removed + 1))
  fi
done
for folder in "$destdir$prefix/share/tallykin" "$destdir$prefix/share/doc/tallykin"; do
  [ -d "$folder" ] && find "$folder" -depth -type d -empty -delete
done
echo "tallykin: removed $removed files from $destdir$prefix"
