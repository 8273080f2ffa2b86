#!/usr/bin/env bash
# A snapshot taken at the prompt resumes there in a fresh run, memory and screen included.
source "$(dirname "$0")/common.bash"
"$cli" --frames 30 --type 'm 5000 4b 56\r' --frames 5 --save-snapshot at-prompt.vud > /dev/null
screen=$("$cli" --load-snapshot at-prompt.vud --frames 5 --type 'd 5000\r' --frames 20 --screen-text)
expect_line "$screen" "> m 5000 4b 56"
expect_line "$screen" "5000 4B 56 00 00 00 00 00 00 KV......"
