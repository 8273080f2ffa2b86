#!/usr/bin/env bash
# Starts the real desktop program under Xvfb, waits for the boot and looks for the expected
# picture on the screen. Arguments: xvfb-run, korvex, korvex-screen-check, golden image.
set -euo pipefail
xvfb_run=$1
program=$(realpath "$2") checker=$(realpath "$3") golden=$(realpath "$4")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# Default options (no first-run box); our own firmware whatever is installed for the user.
printf '\x05\x00\x01\x00\x0f\xa0\x03\x00\xc8\x00\xc8\x04\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  > "$folder/korvex.ini"

cat > "$folder/run.sh" <<SCRIPT
#!/usr/bin/env bash
cd "$folder"
export XDG_DATA_HOME="$folder" XDG_CONFIG_HOME="$folder" QT_QPA_PLATFORM=xcb
"$program" &
pid=\$!
status=1
for attempt in \$(seq 1 30); do
  sleep 0.5
  if "$checker" "$golden" "$folder/screen.png"; then status=0; break; fi
done
kill -TERM \$pid
wait \$pid || status=1
exit \$status
SCRIPT
chmod +x "$folder/run.sh"
if ! "$xvfb_run" -a -s "-screen 0 1024x768x24" "$folder/run.sh"; then
  failed=${TMPDIR:-/tmp}/korvex-picture-check-failed.png
  cp "$folder/screen.png" "$failed" 2>/dev/null && echo "last screen: $failed"
  exit 1
fi
