#!/usr/bin/env bash
# Typed commands work: write bytes, dump them, ask for help, get an error for nonsense.
source "$(dirname "$0")/common.bash"
screen=$("$cli" --frames 30 --type 'help\r' --type 'm 4a00 48 49 21\r' --type 'd 4a00\r' --type 'zap\r' \
  --frames 20 --screen-text)
expect_line "$screen" "> m 4a00 48 49 21"
expect_line "$screen" "4A00 48 49 21 00 00 00 00 00 HI!....."
expect_line "$screen" "HELP              this list"
expect_line "$screen" "Unknown command"
