#!/bin/sh
# Times korvex-cli at 4000 kHz, rendering on, 7500 frames (150 s of emulated time) each run, in
# two workloads: a program that rewrites the screen continuously (target: at least 400 x real
# time), and our monitor idle at its prompt (target: at least 800 x). Each runs `repeats` times;
# the median and the best are printed with every run.
# Usage: bench/headless.sh [build folder] [repeats]   (default: build/release 5)
set -eu
build=${1:-build/release}
repeats=${2:-5}
cli="$build/src/cli/korvex-cli"
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 16 KB BASIC image: the program below, then zeros.
#         DI
#         LD A,21h : OUT (8Fh),A : LD A,v : OUT (CFh),A      ; R1 = v
#         LD A,28h : OUT (8Fh),A : LD A,8n : OUT (CFh),A     ; IND write: TGS 0, MAT 0, ROR 08h, PAT 07h
# loop:   LD A,20h : OUT (8Fh),A : IN A,(CFh) : RLCA : JR C,loop   ; wait while busy
#         LD A,21h : OUT (8Fh),A : INC B : LD A,B : OUT (CFh),A   ; R1 = next character
#         LD A,23h : OUT (8Fh),A : LD A,B : OUT (CFh),A           ; R3 = colours
#         LD A,26h : OUT (8Fh),A : LD A,B : OR 08h : AND 1Fh : OUT (CFh),A   ; R6 = a bulk row
#         LD A,28h : OUT (8Fh),A : LD A,01h : OUT (CFh),A         ; KRF write with increment
#         JR loop
hex="F3
3E 21 D3 8F 3E 00 D3 CF 3E 28 D3 8F 3E 81 D3 CF
3E 21 D3 8F 3E 00 D3 CF 3E 28 D3 8F 3E 82 D3 CF
3E 21 D3 8F 3E 08 D3 CF 3E 28 D3 8F 3E 87 D3 CF
3E 21 D3 8F 3E 07 D3 CF 3E 28 D3 8F 3E 83 D3 CF
3E 20 D3 8F DB CF 07 38 F7
3E 21 D3 8F 04 78 D3 CF
3E 23 D3 8F 78 D3 CF
3E 26 D3 8F 78 F6 08 E6 1F D3 CF
3E 28 D3 8F 3E 01 D3 CF
18 D3"
for h in $hex; do printf "\\$(printf %03o "0x$h")"; done > "$work/program.bin"
size=$(wc -c < "$work/program.bin")
head -c $((16384 - size)) /dev/zero >> "$work/program.bin"

frames=7500
# Runs the headless program with the arguments given, `repeats` times; prints the real-time factor
# of each run, then the median and the best.
timed() {
  name=$1
  shift
  for run in $(seq "$repeats"); do
    start=$(date +%s.%N)
    "$cli" --frequency 4000 "$@" --frames $frames --screenshot "$work/last.bmp"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v f=$frames 'BEGIN { printf "%.1f\n", f * 0.02 / (e - s) }'
  done | sort -n | awk -v name="$name" -v f=$frames '
    { x[NR] = $1; runs = runs " " $1 }
    END { printf "korvex-cli, %s: %d frames (%.0f s emulated), x real time per run:%s; median %.0f, best %.0f\n",
            name, f, f * 0.02, runs, (NR % 2 ? x[(NR + 1) / 2] : (x[NR / 2] + x[NR / 2 + 1]) / 2), x[NR] }'
}
timed "screen rewritten continuously" --basic "$work/program.bin"
timed "monitor idle at its prompt"
