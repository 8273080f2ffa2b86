#!/usr/bin/env bash
# An SD sector written and read back through the monitor matches, and the .sd file changes on
# write-back.
source "$(dirname "$0")/common.bash"
head -c 2048 /dev/zero > card.sd
screen=$("$cli" --sd card.sd --frames 30 --type 'm 5000 4b 4f 52 56 45 58\r' --type 'w 6 5000\r' \
  --until "Wrote sector 0006" --timeout 300 --type 'r 6 6000\r' --until "Read sector 0006" --timeout 300 --type 'd 6000\r' \
  --frames 20 --screen-text)
expect_line "$screen" "Wrote sector 0006"
expect_line "$screen" "6000 4B 4F 52 56 45 58 00 00 KORVEX.."
[ "$(head -c 6 card.sd)" = "KORVEX" ] || { echo "card.sd not written back"; od -An -tx1 card.sd | head -2; exit 1; }
[ "$(stat -c %s card.sd)" = 2048 ] || { echo "card.sd changed size"; exit 1; }
