#!/usr/bin/env bash
# Checks that the packages are reproducible: after scripts/package.sh, builds
# them again from a second copy of the same sources at another path, with a
# build folder of its own and only the product targets, and compares the zips
# and the installers byte for byte. On a difference it lists a zip's entries
# that differ, and keeps the second packages in build/packages/second/. The
# second copy is removed.
# Uncommitted changes to tracked files are in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

first=build/packages
version=$(sed -n 's/^project(telvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for arch in x64 x86; do
    [ -f "$first/telvane-$version-$arch.zip" ] || { echo "no $arch zip in $first: run scripts/package.sh first" >&2; exit 1; }
done

# The sources the first build had: the commit, with the work tree's changes.
tree=$(git -c user.name=check -c user.email=check@localhost stash create)
[ -z "$tree" ] || echo "check-reproducible: the work tree has uncommitted changes; both builds have them"
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

copy=$(mktemp -d "${TMPDIR:-/tmp}/telvane-second-copy.XXXXXX")
trap 'rm -rf "$copy"' EXIT
git archive "${tree:-HEAD}" | tar -x -C "$copy"
start=$SECONDS
if ! "$copy/scripts/package.sh" >"$copy/package.log" 2>&1; then
    cat "$copy/package.log" >&2
    echo "check-reproducible: the second build failed" >&2
    exit 1
fi
echo "check-reproducible: the second build, from $copy, took $((SECONDS - start)) s"

# Each entry's name, CRC, size, time and attributes, where the two zips disagree.
differing_entries() {
    python3 - "$1" "$2" <<'PY'
import sys, zipfile

def entries(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: (f"{i.CRC:08x}", i.file_size, i.date_time, i.external_attr) for i in z.infolist()}

first, second = entries(sys.argv[1]), entries(sys.argv[2])
shown = 0
for name in sorted(set(first) | set(second)):
    if first.get(name) != second.get(name):
        print(f"    {name}\n      first:  {first.get(name)}\n      second: {second.get(name)}")
        shown += 1
if not shown:
    print("    every entry agrees (name, CRC, size, time, attributes): the difference is in the zip's layout")
PY
}

same=1
rm -rf "$first/second"
for name in telvane-"$version"-{x64,x86}{.zip,-setup.exe}; do
    if cmp -s "$first/$name" "$copy/build/packages/$name"; then
        echo "check-reproducible: $name is the same byte for byte ($(stat -c %s "$first/$name") bytes)"
        continue
    fi
    same=0
    echo "check-reproducible: FAILED: $name differs between the two builds"
    case $name in *.zip)
        echo "  entries that differ (CRC, size, time, attributes):"
        differing_entries "$first/$name" "$copy/build/packages/$name" ;;
    esac
    mkdir -p "$first/second"
    cp "$copy/build/packages/$name" "$first/second/"
done
[ "$same" = 1 ] || { echo "check-reproducible: the second build's packages are in $first/second/" >&2; exit 1; }
