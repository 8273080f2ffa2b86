#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each one for a while (default 60 s), keeping a corpus
# per target, then prints the executions each reached. Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail

seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVEX_FUZZ_BUILD:-$root/build/fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKORVEX_FUZZ=ON -DKORVEX_UI=OFF -DKORVEX_TESTS=OFF -DKORVEX_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

work=$build/fuzz/work
mkdir -p "$work"
if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in "$root"/fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

status=0
summary=()
for name in "${targets[@]}"; do
    program=$build/fuzz/korvex-fuzz-$name
    corpus=$work/corpus-$name
    log=$work/$name.log
    mkdir -p "$corpus"
    echo "== $name: ${seconds} s"
    if (cd "$work" && "$program" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$work/$name-" "$corpus" >"$log" 2>&1); then
        result=ok
    else
        result=FAILED
        status=1
        tail -n 40 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    summary+=("$(printf '%-16s %-7s %12s executions  corpus %s' "$name" "$result" "${runs:-?}" "$(ls "$corpus" | wc -l)")")
done

echo
printf '%s\n' "${summary[@]}"
exit $status
