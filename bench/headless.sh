#!/bin/sh
# Times korvex-cli running a program that rewrites the screen continuously, rendering on, at
# 4000 kHz: 7500 frames are 150 s of emulated time. Target: at most 1 s. Prints the figures.
# Usage: bench/headless.sh [build folder]   (default: build/release)
set -eu
build=${1:-build/release}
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
start=$(date +%s.%N)
"$cli" --basic "$work/program.bin" --frequency 4000 --frames $frames --screenshot "$work/last.bmp"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v f=$frames 'BEGIN {
  t = e - s; emulated = f * 0.02;
  printf "korvex-cli: %d frames (%.0f s emulated) in %.3f s: %.0fx real time\n", f, emulated, t, emulated / t }'
