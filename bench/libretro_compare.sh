#!/bin/sh
# The libretro core's retro_run against the headless program's frame, over several processes.
# Within one process the two sides run two copies of the same machine code (one in the core, one
# in the benchmark program), and where the system happened to put each one moves their ratio by
# a few per cent from one process to the next: the figure that counts is the median over runs.
# Prints each run's medians and ratios, then the median ratio of each workload.
# Usage: bench/libretro_compare.sh [build folder] [runs]   (default: build/release 7)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-7}
bench=$build/bench/korvex-bench-libretro
[ -x "$bench" ] || { echo "no $bench: build the release preset first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() {
  sort -n "$1" | awk '{ x[NR] = $1 } END { print (NR % 2 ? x[(NR + 1) / 2] : (x[NR / 2] + x[NR / 2 + 1]) / 2) }'
}

for run in $(seq "$runs"); do
  "$bench" --benchmark_filter='Frame|Run' --benchmark_enable_random_interleaving=true \
    --benchmark_format=csv 2>/dev/null | grep '_median"' > "$work/run.csv" ||
    { echo "run $run: the benchmark failed" >&2; exit 1; }
  # "BM_RetroRun/0/repeats:9_median",9,5.1,5.1,us,... : side, workload, microseconds.
  awk -F, -v run="$run" -v work="$work" '
    { gsub(/"/, "", $1); split($1, name, "/"); us[name[1] "/" name[2]] = $3 }
    END {
      for (w = 0; w <= 1; ++w) {
        core = us["BM_RetroRun/" w]; headless = us["BM_HeadlessFrame/" w]
        if (core == "" || headless == "") { print "run " run ": a benchmark is missing" > "/dev/stderr"; exit 1 }
        printf "%.5f\n", core / headless >> (work "/ratio" w)
        printf "run %d, %-18s retro_run %.3f us, headless frame %.3f us: %.4f\n", run,
          (w ? "busy, with a tone:" : "monitor idle:"), core, headless, core / headless
      }
    }' "$work/run.csv"
done
for w in 0 1; do
  awk -v w="$w" -v m="$(median "$work/ratio$w")" -v n="$runs" 'BEGIN {
    printf "%s: retro_run / headless frame, median of %d runs: %.4f\n", (w ? "busy, with a tone" : "monitor idle"), n, m }'
done
