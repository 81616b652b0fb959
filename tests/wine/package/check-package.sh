#!/usr/bin/env bash
# What a package holds, checked from outside (the 32-bit installer cannot run
# here): the zip's entries, each binary's machine, the hardware CM_HID.dll,
# the version resources, and the installer's own listing.
# Usage: check-package.sh <packages dir> <version> <x64|x86> <objdump>
# Exit 77 (skipped) when scripts/package.sh has not built the package.
set -euo pipefail
dir=$1 version=$2 arch=$3 objdump=$4
zip=$dir/telvane-$version-$arch.zip
setup=$dir/telvane-$version-$arch-setup.exe
if [ ! -f "$zip" ] || [ ! -f "$setup" ]; then
    echo "SKIPPED: no $arch package in $dir; scripts/package.sh builds it"
    exit 77
fi
case $arch in x64) format=pei-x86-64 ;; x86) format=pei-i386 ;; esac
files=(CM_HID.dll LICENSE.txt Quorvex.dll README.txt handsetprobe.exe telvane.exe)
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

expected=$(printf "telvane-$version-$arch/%s\n" "${files[@]}")
check "zip entries" '[ "$(unzip -Z1 "$zip")" = "$expected" ]'

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unzip -q "$zip" -d "$tmp"
root=$tmp/telvane-$version-$arch
# A version string as the resource holds it: the key, then the value, UTF-16.
has_version() {
    python3 - "$1" "$version" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
key = "FileVersion\0".encode("utf-16-le")
value = (sys.argv[2] + "\0").encode("utf-16-le")
sys.exit(0 if re.search(re.escape(key) + b"(\0\0)?" + re.escape(value), data) else 1)
PY
}
for f in telvane.exe Quorvex.dll CM_HID.dll handsetprobe.exe; do
    "$objdump" -f "$root/$f" >"$tmp/f.txt"
    "$objdump" -h "$root/$f" >"$tmp/h.txt"
    check "$f is $format" 'grep -q "file format $format" "$tmp/f.txt"'
    check "$f has version $version" 'has_version "$root/$f"'
    check "$f carries no debug information" '! grep -q "\.debug_" "$tmp/h.txt"'
done
"$objdump" -p "$root/CM_HID.dll" >"$tmp/p.txt"
check "CM_HID.dll is the hardware build" 'grep -qi "DLL Name: hid.dll" "$tmp/p.txt"'
"$objdump" -f "$setup" >"$tmp/f.txt"
check "installer is $format" 'grep -q "file format $format" "$tmp/f.txt"'
check "installer has version $version" 'has_version "$setup"'
listing=$(7z l "$setup")
for f in "${files[@]}" uninstall.exe; do
    check "installer holds $f" 'grep -q " $f\$" <<<"$listing"'
done
exit $fail
