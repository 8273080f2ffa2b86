#!/usr/bin/env bash
# The printer file receives the printed line, appended to what it held.
source "$(dirname "$0")/common.bash"
printf 'earlier\r\n' > korvex-printer.txt
"$cli" --frames 30 --type 'p Hello from KORVEX\r' --frames 20 > /dev/null
printf 'earlier\r\nHello from KORVEX\r\n' > expected.txt
cmp korvex-printer.txt expected.txt || { od -c korvex-printer.txt; exit 1; }
