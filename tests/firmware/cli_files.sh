#!/usr/bin/env bash
# The headless program never replaces a file it was not asked to write: devices and FIFOs are
# refused, and a crafted snapshot cannot make it overwrite the file its tape field names.
source "$(dirname "$0")/common.bash"

# expect_refusal TEXT COMMAND...: exit status 1 and TEXT on standard error.
expect_refusal() {
  local text=$1 status=0
  shift
  "$@" > /dev/null 2> err.txt || status=$?
  [ "$status" -eq 1 ] || { echo "exit status $status, expected 1: $*"; cat err.txt; exit 1; }
  grep -qF -- "$text" err.txt || { echo "no \"$text\" in:"; cat err.txt; exit 1; }
}

mkfifo pipe
expect_refusal "is not a regular file" "$cli" --frames 1 --screenshot pipe
[ -p pipe ] || { echo "the FIFO was replaced"; exit 1; }
if mknod null c 1 3 2> /dev/null; then
  expect_refusal "is not a regular file" "$cli" --frames 1 --screenshot null
  [ -c null ] || { echo "the device was replaced"; exit 1; }
fi

# A snapshot that says its modified tape belongs in victim.txt.
printf 'keep me' > victim.txt
"$cli" --frames 2 --save-snapshot plain.vud > /dev/null 2>&1
put32() { printf "\\x$(printf %02x "$2")\\x00\\x00\\x00" | dd of=crafted.vud bs=1 seek="$1" conv=notrunc status=none; }
cp plain.vud crafted.vud
put32 65817 3 # length
put32 65821 1 # loaded
put32 65825 1 # modified
printf '%s' "$PWD/victim.txt" | dd of=crafted.vud bs=1 seek=65829 conv=notrunc status=none
printf 'BAD' >> crafted.vud
expect_refusal "came with a snapshot" "$cli" --load-snapshot crafted.vud --frames 2
[ "$(cat victim.txt)" = "keep me" ] || { echo "the victim file was overwritten"; exit 1; }
# Mounted by the user in this run, the same file may take the tape.
"$cli" --tape-rw victim.txt --load-snapshot crafted.vud --frames 2 > /dev/null 2>&1
[ "$(cat victim.txt)" = "BAD" ] || { echo "the tape mounted by the user was not written back"; exit 1; }

# Readers never block and check sizes first: a FIFO as korvex.rom is no ROM, a huge text is not
# typed, a missing or non-regular image is refused with the reason.
mkfifo korvex.rom
"$cli" --rom-choice user --frames 2 > /dev/null 2>&1
truncate -s 3G huge.txt
expect_refusal "is too large (3221225472 bytes, at most 1048576)" "$cli" --type-file huge.txt
expect_refusal "SD image pipe is not a regular file" "$cli" --sd pipe
expect_refusal "tape image missing.k7 was not found" "$cli" --tape missing.k7
[ ! -e missing.k7 ] || { echo "a missing tape was created"; exit 1; }

# A failed write-back at the end: exit status 1 with the file and the reason; the file intact.
: > locked.k7
chmod 444 locked.k7
expect_refusal "cannot write the tape back to locked.k7: is read-only" "$cli" --tape-rw locked.k7 --frames 30 \
  --type 'm 5000 de ad\r' --type 's demo 5000 2\r' --until "Saved demo" --timeout 1000
[ ! -s locked.k7 ] || { echo "the read-only tape was written"; exit 1; }
# An action that fails does not hide the tape that could not go back: both are said.
expect_refusal "cannot write the tape back to locked.k7: is read-only" "$cli" --tape-rw locked.k7 --frames 30 \
  --type 'm 5000 de ad\r' --type 's demo 5000 2\r' --until "Saved demo" --timeout 1000 \
  --until "never shown" --timeout 1
grep -qF '"never shown" did not appear' err.txt || { cat err.txt; exit 1; }
