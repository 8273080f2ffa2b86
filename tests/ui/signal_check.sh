#!/usr/bin/env bash
# The real desktop program under Xvfb, started in an empty folder (a first run): SIGTERM while the
# About box is open ends it, with korvex.ini written. Arguments: xvfb-run, korvex.
set -euo pipefail
xvfb_run=$1
program=$(realpath "$2")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

cat > "$folder/run.sh" <<SCRIPT
#!/usr/bin/env bash
cd "$folder"
export XDG_DATA_HOME="$folder" HOME="$folder" QT_QPA_PLATFORM=xcb
"$program" &
pid=\$!
# Wait for the box (first run, French): " A propos de KORVEX".
for attempt in \$(seq 1 600); do
  xwininfo -root -tree 2>/dev/null | grep -q "A propos de KORVEX" && break
  kill -0 \$pid || { echo "the program ended before its About box"; exit 1; }
  sleep 0.05
done
xwininfo -root -tree | grep -q "A propos de KORVEX" || { echo "no About box"; kill -KILL \$pid; exit 1; }
start=\$(date +%s%N)
kill -TERM \$pid
# Bounded, not timed: a hang shows as a failure after 20 s.
for attempt in \$(seq 1 400); do
  kill -0 \$pid 2>/dev/null || break
  sleep 0.05
done
if kill -0 \$pid 2>/dev/null; then
  echo "still running after SIGTERM"; kill -KILL \$pid; exit 1
fi
status=0
wait \$pid || status=\$?
echo "ended \$(( (\$(date +%s%N) - start) / 1000000 )) ms after SIGTERM, status \$status"
[ -s korvex.ini ] || { echo "korvex.ini not written"; exit 1; }
exit \$status
SCRIPT
chmod +x "$folder/run.sh"
"$xvfb_run" -a -s "-screen 0 1024x768x24" "$folder/run.sh"
