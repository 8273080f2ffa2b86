#!/usr/bin/env bash
# After boot the screen shows the title bar, the banner and the prompt.
source "$(dirname "$0")/common.bash"
screen=$("$cli" --frames 50 --screen-text)
expect_line "$screen" " KORVEX monitor 1.0"
expect_line "$screen" "KORVEX monitor 1.0"
expect_line "$screen" "Free firmware. Type HELP."
expect_line "$screen" ">"
