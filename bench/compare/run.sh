#!/bin/sh
# Runs the side-by-side comparison pinned to one CPU, every peer single-threaded.
#   bench/compare/run.sh BUILD_DIR [--rounds N] [--only TEXT] [--no-check] [--record-golden]
# COMPARE_CPU chooses the CPU (default: the last one). The machine may be busy: the rounds
# alternate ours and the peer's so that both see the same load, and the median is reported.
# Then the same pairs unpinned, each side at its default number of threads, by the wall clock
# (vek_compare --wall), with our resize on 1 to 8 threads; then, unless --only is given, the Group
# 4 page beside libvips (vek_bench_bilevel, wall time and peak memory; BILEVEL_ROUNDS, default 5).
# The load average is printed before each part and beside every wall-time row.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
program="$build/bench/compare/vek_compare"
if [ ! -x "$program" ]; then
    echo "compare: $program is not built (the benchmarks need libbenchmark-dev)" >&2
    exit 0
fi
cpus=$(nproc --all)
cpu=${COMPARE_CPU:-$((cpus - 1))}
echo "compare: pinned to CPU $cpu of $cpus; $(lscpu | sed -n 's/^Model name: *//p' | head -1); $(date -u '+%Y-%m-%d %H:%M UTC')"
if command -v taskset >/dev/null 2>&1; then
    VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 taskset -c "$cpu" "$program" "$@"
else
    echo "compare: taskset is missing, running unpinned" >&2
    VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 "$program" "$@"
fi
echo "compare: default threads, unpinned; load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$program" --wall "$@"
case " $* " in *" --only "*) exit 0 ;; esac
bilevel="$build/bench/vek_bench_bilevel"
if [ -x "$bilevel" ]; then
    echo "compare: the Group 4 page, unpinned; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    "$bilevel" --rounds "${BILEVEL_ROUNDS:-5}"
    echo "compare: done; load average $(cut -d' ' -f1-3 /proc/loadavg)"
fi
