#!/usr/bin/env bash
# SIGTERM in the middle of a long run: the run ends after the current frame and the tape the
# program saved to goes back to its file, as at a normal end.
source "$(dirname "$0")/common.bash"
"$cli" --tape-rw saved.k7 --frames 30 --type 'm 5000 de ad\r' --type 's demo 5000 2\r' \
  --until "Saved demo" --timeout 1000 --screen-text --frames 100000000 > out.txt 2> err.txt &
pid=$!
for attempt in $(seq 1 1200); do
  grep -q "Saved demo" out.txt && break
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.05
done
grep -q "Saved demo" out.txt || { echo "the save did not happen"; cat err.txt; kill -KILL "$pid"; exit 1; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1"; cat err.txt; exit 1; }
grep -q "stopped by signal 15" err.txt || { cat err.txt; exit 1; }
[ "$(head -c 10 saved.k7 | od -An -tx1 | tr -d ' \n')" = "d3d3d3d3d3d3d3d3d3d3" ] ||
  { echo "the tape was not written back"; od -An -tx1 saved.k7 | head; exit 1; }
