#!/usr/bin/env bash
# Runs every libFuzzer target of the sanitizer build (ASan + UBSan) from its
# seed corpus and prints how many inputs each one tried.
#
#   scripts/fuzz.sh                  each target for 30 s (the test command's share)
#   scripts/fuzz.sh --time S         each target for S seconds
#   scripts/fuzz.sh --runs N         each target for N executions (e.g. 10000000)
#   scripts/fuzz.sh ... NAME...      only those targets (fuzz_NAME)
#
# Builds the native-sanitize preset first. A crash, leak or sanitizer report
# fails the run, and so does one input taking over a minute (a hang, not a
# busy machine); the input that caused it is left in build/fuzz/<name>.*/.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=30)
names=()
while [ $# -gt 0 ]; do
    case "$1" in
        --time) limit=(-max_total_time="$2"); shift 2 ;;
        --runs) limit=(-runs="$2"); shift 2 ;;
        *) names+=("$1"); shift ;;
    esac
done

cmake --preset native-sanitize >/dev/null
cmake --build --preset native-sanitize >/dev/null

bin=build/native-sanitize/tests/fuzz
if [ ${#names[@]} -eq 0 ]; then
    for f in "$bin"/fuzz_*; do names+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for name in "${names[@]}"; do
    mkdir -p build/fuzz
    work=$(mktemp -d "build/fuzz/$name.XXXXXX")
    mkdir -p "$work/corpus"
    # The seeds are copied: what the run adds stays out of the repository.
    cp tests/fuzz/corpus/"$name"/* "$work/corpus/" 2>/dev/null || true
    log=$work/log.txt
    start=$(date +%s.%N)
    if (cd "$work" && "$OLDPWD/$bin/fuzz_$name" "${limit[@]}" -max_len=9000 -timeout=60 -print_final_stats=1 corpus >log.txt 2>&1); then
        status=ok
    else
        status=FAILED
        failed=1
    fi
    end=$(date +%s.%N)
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
    awk -v n="$name" -v r="$runs" -v s="$start" -v e="$end" -v st="$status" \
        'BEGIN { t = e - s; printf "fuzz %-22s %s  %12d runs in %7.1f s  (%.0f/s)\n", n, st, r, t, (t > 0 ? r / t : 0) }'
    if [ "$status" = FAILED ]; then
        grep -E 'ERROR|SUMMARY|deadly|Test unit written' "$log" | head -20 >&2 || true
        echo "fuzz $name: everything of the run is in $work" >&2
    else
        rm -rf "$work"
    fi
done
exit $failed
