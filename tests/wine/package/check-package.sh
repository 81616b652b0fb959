#!/usr/bin/env bash
# What a package holds, checked from outside (the 32-bit installer cannot run
# here): the zip's entries, each binary's machine, the hardware CM_HID.dll,
# the version resources (the project's version, padded to four numbers where
# Windows keeps four), and the installer's own listing.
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
# Windows keeps four numbers: 1.262 is 1.262.0.0.
IFS=. read -r -a parts <<<"$version"
while [ ${#parts[@]} -lt 4 ]; do parts+=(0); done
four=$(IFS=.; echo "${parts[*]}")
expected_versions="file $four
product $four
FileVersion $version
ProductVersion $version"
# The version resource as Windows reads it: the fixed numbers and the two
# strings (UTF-16, after their key and any alignment padding).
versions() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at >= 0:
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, at)
    for name, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
        print(name, f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")
for key in ("FileVersion", "ProductVersion"):
    at = data.find((key + "\0").encode("utf-16-le"))
    if at < 0:
        continue
    at += 2 * (len(key) + 1)
    while data[at:at + 2] == b"\0\0":
        at += 2
    end = at
    while end < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    print(key, data[at:end].decode("utf-16-le"))
PY
}
check_version() { # <what> <file>
    local found
    found=$(versions "$2")
    check "$1 has version $version ($four)" '[ "$found" = "$expected_versions" ]'
    [ "$found" = "$expected_versions" ] || sed 's/^/    found: /' <<<"$found"
}
for f in telvane.exe Quorvex.dll CM_HID.dll handsetprobe.exe; do
    "$objdump" -f "$root/$f" >"$tmp/f.txt"
    "$objdump" -h "$root/$f" >"$tmp/h.txt"
    check "$f is $format" 'grep -q "file format $format" "$tmp/f.txt"'
    check_version "$f" "$root/$f"
    check "$f carries no debug information" '! grep -q "\.debug_" "$tmp/h.txt"'
done
"$objdump" -p "$root/CM_HID.dll" >"$tmp/p.txt"
check "CM_HID.dll is the hardware build" 'grep -qi "DLL Name: hid.dll" "$tmp/p.txt"'
"$objdump" -f "$setup" >"$tmp/f.txt"
check "installer is $format" 'grep -q "file format $format" "$tmp/f.txt"'
check_version installer "$setup"
listing=$(7z l "$setup")
for f in "${files[@]}" uninstall.exe; do
    check "installer holds $f" 'grep -q " $f\$" <<<"$listing"'
done
exit $fail
