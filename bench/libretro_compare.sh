#!/bin/sh
# The libretro core's retro_run against the headless program's frame, over several processes:
# against the benchmark program's own copy of the headless frame (korvex-bench-libretro runs both
# in one process), and against korvex-cli itself, timed on the same snapshots (a run of N frames
# less a run of none, so its start and exit drop out). The same machine code sits at other places
# in each program and process, and that alone moves their ratios by a few per cent from one
# process to the next: the figures that count are the medians over the runs.
# Usage: bench/libretro_compare.sh [build folder] [runs]   (default: build/release 7)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-7}
bench=$build/bench/korvex-bench-libretro
cli=$build/src/cli/korvex-cli
[ -x "$bench" ] && [ -x "$cli" ] || { echo "no $bench or $cli: build the release preset first" >&2; exit 1; }
snapshots=${TMPDIR:-/tmp}/korvex-bench-libretro # where the benchmark writes its workloads
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Microseconds per frame of korvex-cli on a snapshot.
cli_frame() { # snapshot, frames
  start=$(date +%s%N)
  "$cli" --load-snapshot "$1" --frames 0 2>/dev/null
  middle=$(date +%s%N)
  "$cli" --load-snapshot "$1" --frames "$2" 2>/dev/null
  end=$(date +%s%N)
  awk -v s="$start" -v m="$middle" -v e="$end" -v n="$2" 'BEGIN { printf "%.4f", ((e - m) - (m - s)) / 1000 / n }'
}
median() {
  sort -n "$1" | awk '{ x[NR] = $1 } END { print (NR % 2 ? x[(NR + 1) / 2] : (x[NR / 2] + x[NR / 2 + 1]) / 2) }'
}

for run in $(seq "$runs"); do
  "$bench" --benchmark_filter='Frame|Run' --benchmark_enable_random_interleaving=true \
    --benchmark_format=csv 2>/dev/null | grep '_median"' > "$work/run.csv" ||
    { echo "run $run: the benchmark failed" >&2; exit 1; }
  # "BM_RetroRun/0/repeats:9_median",9,5.1,5.1,us,... : side, workload, microseconds.
  idle=$(cli_frame "$snapshots/idle.vud" 200000)
  tone=$(cli_frame "$snapshots/tone.vud" 40000)
  awk -F, -v run="$run" -v work="$work" -v cli0="$idle" -v cli1="$tone" '
    { gsub(/"/, "", $1); split($1, name, "/"); us[name[1] "/" name[2]] = $3 }
    END {
      for (w = 0; w <= 1; ++w) {
        core = us["BM_RetroRun/" w]; headless = us["BM_HeadlessFrame/" w]; cli = w ? cli1 : cli0
        if (core == "" || headless == "") { print "run " run ": a benchmark is missing" > "/dev/stderr"; exit 1 }
        printf "%.5f\n", core / headless >> (work "/same" w)
        printf "%.5f\n", core / cli >> (work "/cli" w)
        printf "run %d, %-18s retro_run %.3f us; headless frame %.3f us in the benchmark (%.4f), %.3f us in korvex-cli (%.4f)\n",
          run, (w ? "busy, with a tone:" : "monitor idle:"), core, headless, core / headless, cli, core / cli
      }
    }' "$work/run.csv"
done
for w in 0 1; do
  awk -v w="$w" -v same="$(median "$work/same$w")" -v cli="$(median "$work/cli$w")" -v n="$runs" 'BEGIN {
    printf "%s, medians of %d runs: retro_run / the benchmark'"'"'s headless frame %.4f, retro_run / korvex-cli'"'"'s frame %.4f\n",
      (w ? "busy, with a tone" : "monitor idle"), n, same, cli }'
done
