#!/bin/sh
# Z80 core speed, old against new, on the ZEXDOC exerciser through korvex-cpm. Builds korvex-cpm
# of a reference commit (from `git archive`) and of this checkout's working tree in a scratch
# folder, then alternates whole runs (old, new, old, new...) in both modes: one instruction per
# call (budget 1) and long budgets (100000 T-states per call). Each run must print the same
# exerciser lines as its counterpart. Prints every run's emulated MHz, the medians and the ratio.
# Usage: bench/z80_compare.sh [reference commit] [rounds] [program]
#        (default: f50036a 3 ../shared/z80/zexdoc.com)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-f50036a}
rounds=${2:-3}
program=${3:-$root/../shared/z80/zexdoc.com}
[ -f "$program" ] || { echo "no $program" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only the machine library and korvex-cpm: no desktop program, tests or benchmarks.
build() { # source folder, build folder
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_UI=OFF -DKORVEX_TESTS=OFF \
    -DKORVEX_BENCH=OFF > "$2.log" 2>&1 && cmake --build "$2" -j3 --target korvex-cpm >> "$2.log" 2>&1 ||
    { cat "$2.log" >&2; exit 1; }
}
mkdir "$work/old-src"
git -C "$root" archive "$base" | tar -x -C "$work/old-src"
echo "building korvex-cpm of $base and of the working tree..."
build "$work/old-src" "$work/old"
build "$root" "$work/new"

# One run: prints its MHz; keeps its exerciser lines (all but the timing line) for the check.
run() { # which, budget, round
  out="$work/$1-$2-$3.txt"
  "$work/$1/src/cli/korvex-cpm" --budget "$2" "$program" > "$out"
  grep -q "Tests complete" "$out" && ! grep -q ERROR "$out" || { echo "$1, budget $2: failed" >&2; exit 1; }
  sed -n 's/.* T-states in .* s: \([0-9.]*\) emulated MHz/\1/p' "$out" >> "$work/$1-$2.mhz"
  grep -v "T-states in" "$out" > "$out.lines"
}
median() {
  sort -n "$1" | awk '{ x[NR] = $1 } END { print (NR % 2 ? x[(NR + 1) / 2] : (x[NR / 2] + x[NR / 2 + 1]) / 2) }'
}

for round in $(seq "$rounds"); do
  for budget in 1 100000; do
    run old $budget "$round"
    run new $budget "$round"
    cmp -s "$work/old-$budget-$round.txt.lines" "$work/new-$budget-$round.txt.lines" ||
      { echo "budget $budget: old and new print different results" >&2; exit 1; }
    echo "round $round, budget $budget: old $(tail -n 1 "$work/old-$budget.mhz") MHz," \
      "new $(tail -n 1 "$work/new-$budget.mhz") MHz"
  done
done
for budget in 1 100000; do
  old=$(median "$work/old-$budget.mhz")
  new=$(median "$work/new-$budget.mhz")
  awk -v b="$budget" -v o="$old" -v n="$new" -v r="$rounds" -v base="$base" 'BEGIN {
    printf "budget %s: %s %.1f MHz, working tree %.1f MHz (medians of %d interleaved runs): x%.2f\n",
      b, base, o, n, r, n / o }'
done
