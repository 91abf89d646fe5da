#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given seconds, on its seeds and dictionary, with
# the limits the library must keep: 10 s per input, 2 GB of memory, no single allocation of 1 GB.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [NAME...]
set -euo pipefail
build=$1 seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for t in "$build"/fuzz/vek_fuzz_*; do names+=("${t##*/vek_fuzz_}"); done
fi
parallel=()
[ "${FUZZ_JOBS:-1}" -gt 1 ] && parallel=(-jobs="$FUZZ_JOBS" -workers="$FUZZ_JOBS")
status=0
for name in "${names[@]}"; do
    work="$build/corpus/$name" findings="$build/findings/$name"
    mkdir -p "$work" "$findings"
    dict=()
    [ -f "$here/dict/$name.dict" ] && dict=(-dict="$here/dict/$name.dict")
    echo "== $name: $seconds s"
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/vek_fuzz_$name" "$work" "$here/corpus/$name" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        "${parallel[@]}" -artifact_prefix="$findings/" -print_final_stats=1 2>"$build/fuzz-$name.log"; then
        echo "$name: FAILED (see $build/fuzz-$name.log and $findings)"; tail -30 "$build/fuzz-$name.log"; status=1
    else
        grep -E "stat::number_of_executed_units|cov:" "$build/fuzz-$name.log" | tail -2 || true
    fi
done
exit $status
