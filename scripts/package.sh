#!/usr/bin/env bash
# Builds the release packages for 64-bit and 32-bit Windows into build/packages/:
# telvane-<version>-<arch>.zip (portable) and telvane-<version>-<arch>-setup.exe
# (the installer). The zips are byte-for-byte reproducible from one commit: the
# binaries carry no link time, and every entry gets the commit's time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

out=build/packages
version=$(sed -n 's/^project(telvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }
# The installer's own version resource takes four numbers: 1.262 is 1.262.0.0.
IFS=. read -r -a parts <<<"$version"
while [ ${#parts[@]} -lt 4 ]; do parts+=(0); done
version4=$(IFS=.; echo "${parts[*]}")
# The commit's time, or an explicit one; a tree with no history falls back to a fixed date.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH

targets=(telvane Quorvex cm_hid_hardware handsetprobe)
mkdir -p "$out"
for arch in x64 x86; do
    preset=windows-$arch
    case $arch in x64) triplet=x86_64-w64-mingw32 ;; x86) triplet=i686-w64-mingw32 ;; esac
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target "${targets[@]}"

    bin=build/$preset/bin
    stage=build/$preset/stage/telvane-$version-$arch
    rm -rf "$stage" && mkdir -p "$stage"
    # Shipped without debug information or symbols: smaller, and free of build
    # paths. strip stamps SOURCE_DATE_EPOCH into the PE header.
    for f in telvane.exe Quorvex.dll handsetprobe.exe; do
        "$triplet-strip" --strip-all -o "$stage/$f" "$bin/$f"
    done
    "$triplet-strip" --strip-all -o "$stage/CM_HID.dll" "$bin/hardware/CM_HID.dll"
    cp README.md "$stage/README.txt"
    cp packaging/LICENSE.txt "$stage/LICENSE.txt"
    touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*   # the installer keeps the files' times

    zip=$out/telvane-$version-$arch.zip
    python3 scripts/lib/reproducible-zip.py "$zip" "$stage"

    setup=$out/telvane-$version-$arch-setup.exe
    makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION4="$version4" -DARCH="$arch" \
        -DSTAGE="$(realpath "$stage")" -DOUTFILE="$(realpath "$out")/telvane-$version-$arch-setup.exe" \
        packaging/telvane.nsi
    echo "built $zip and $setup"
done
ls -l "$out"
