#!/usr/bin/env bash
# The demonstration screen comes up and can be saved as a screenshot (its picture is checked
# against the golden image by the GoogleTest program).
source "$(dirname "$0")/common.bash"
screen=$("$cli" --frames 30 --type 'demo\r' --frames 40 --screen-text --screenshot demo.bmp)
expect_line "$screen" "Press a key to return to the monitor."
expect_line "$screen" "DOUBLE HEIGHT"
[ "$(head -c 2 demo.bmp)" = BM ] || { echo "no screenshot"; exit 1; }
