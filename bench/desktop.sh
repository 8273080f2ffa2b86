#!/usr/bin/env bash
# CPU cost of the desktop program: korvex at 4000 kHz under Xvfb with SDL's dummy audio driver,
# its process CPU time (user + system) over 20 s of running after a 2 s start. The target is at
# most 10 % of one core. Usage: bench/desktop.sh [build folder] [seconds]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-20}
cd "$(dirname "$0")/.."
program=$(realpath "$build/src/ui/korvex")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# A default options file (version 5, French, BASIC 1.1, 16K, 4000 kHz, zoom 200 x 200, volume 4),
# so that no first-run box opens.
printf '\x05\x00\x01\x00\x0f\xa0\x03\x00\xc8\x00\xc8\x04\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  > "$folder/korvex.ini"

cat > "$folder/run.sh" <<SCRIPT
#!/usr/bin/env bash
set -eu
cd "$folder"
SDL_AUDIODRIVER=dummy "$program" &
pid=\$!
ticks=\$(getconf CLK_TCK)
cpu() { awk '{ print \$14 + \$15 }' /proc/\$pid/stat; }
sleep 2
start=\$(cpu)
sleep $seconds
end=\$(cpu)
kill -TERM \$pid
wait \$pid || true
awk -v used=\$((end - start)) -v ticks=\$ticks -v seconds=$seconds 'BEGIN {
  printf "korvex at 4000 kHz: %.2f s CPU in %d s = %.1f %% of one core\n", used / ticks, seconds, 100 * used / ticks / seconds }'
SCRIPT
chmod +x "$folder/run.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$folder/run.sh" 2> >(grep -v XDG_RUNTIME_DIR >&2)
