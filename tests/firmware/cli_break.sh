#!/usr/bin/env bash
# DELTA and Escape stop a program that never returns and bring the prompt back, memory kept.
source "$(dirname "$0")/common.bash"
loop=(--frames 30 --type 'm 7000 aa bb\r' --type 'm 4a00 18 fe\r' --type 'g 4a00\r' --frames 10)
screen=$("$cli" "${loop[@]}" --key DELTA --frames 10 --type 'd 7000\r' --frames 20 --screen-text)
expect_line "$screen" "Break"
expect_line "$screen" "7000 AA BB 00 00 00 00 00 00 ........"
screen=$("$cli" "${loop[@]}" --reset --frames 10 --type 'd 7000\r' --frames 20 --screen-text)
expect_line "$screen" "> g 4a00"
expect_line "$screen" "7000 AA BB 00 00 00 00 00 00 ........"
