#!/usr/bin/env bash
# A signal in the middle of a long run: the run ends after the current frame (or step) and the
# tape the program saved to goes back to its file, as at a normal end.
source "$(dirname "$0")/common.bash"

# stop_during SIGNAL ACTION...: saves a tape, then runs ACTION until the signal comes.
stop_during() {
  local signal=$1 number
  number=$(kill -l "$signal")
  shift
  rm -f saved.k7 out.txt
  "$cli" --tape-rw saved.k7 --frames 30 --type 'm 5000 de ad\r' --type 's demo 5000 2\r' \
    --until "Saved demo" --timeout 1000 --screen-text "$@" > out.txt 2> err.txt &
  local pid=$!
  for attempt in $(seq 1 1200); do
    grep -q "Saved demo" out.txt && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
  done
  grep -q "Saved demo" out.txt || { echo "the save did not happen"; cat err.txt; kill -KILL "$pid"; exit 1; }
  kill "-$signal" "$pid"
  # Bounded, not timed: a run the signal does not end shows as a failure after 20 s.
  for attempt in $(seq 1 400); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2> /dev/null; then
    echo "$signal during $*: still running"; kill -KILL "$pid"; exit 1
  fi
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 1 ] || { echo "$signal during $*: exit status $status, expected 1"; cat err.txt; exit 1; }
  grep -q "stopped by signal $number" err.txt || { cat err.txt; exit 1; }
  [ "$(head -c 10 saved.k7 | od -An -tx1 | tr -d ' \n')" = "d3d3d3d3d3d3d3d3d3d3" ] ||
    { echo "$signal during $*: the tape was not written back"; od -An -tx1 saved.k7 | head; exit 1; }
}

stop_during TERM --frames 100000000
stop_during INT --frames 100000000
stop_during HUP --frames 100000000
# Address 0 is never reached at the monitor's prompt.
stop_during TERM --break 0 --timeout 100000000
stop_during TERM --step 2000000000
