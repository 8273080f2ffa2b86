#!/usr/bin/env bash
# A block saved to a writable tape gives the expected .k7 bytes and loads back into a fresh
# machine.
source "$(dirname "$0")/common.bash"
"$cli" --tape-rw saved.k7 --frames 30 --type 'm 5000 de ad be ef 01 02 03 04\r' --type 's demo 5000 8\r' \
  --until "Saved demo" --timeout 1000 --frames 5 > /dev/null
sum=$(( 0xde + 0xad + 0xbe + 0xef + 1 + 2 + 3 + 4 ))
{
  printf '\xd3%.0s' {1..10}
  printf '\x4d''demo\x00\x00\x00''\x00\x50''\x08\x00'
  printf "\\x$(printf %02x $((sum & 255)))\\x$(printf %02x $((sum >> 8)))"
  printf '\x00%.0s' {1..8}
  printf '\xd6%.0s' {1..10}
  printf '\xde\xad\xbe\xef\x01\x02\x03\x04\xff'
} > expected.k7
cmp saved.k7 expected.k7 || { od -An -tx1 saved.k7; exit 1; }
screen=$("$cli" --tape saved.k7 --frames 30 --type 'l\r' --until "Loaded demo" --timeout 500 --type 'd 5000\r' --frames 20 \
  --screen-text)
expect_line "$screen" "Loaded demo   5000 0008"
expect_line "$screen" "5000 DE AD BE EF 01 02 03 04 ........"
