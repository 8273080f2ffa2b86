# Shared by the cli_*.sh scripts: runs korvex-cli ($1) with our monitor in a scratch folder.
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A BASIC image in the user's data folder would replace the monitor.
export HOME="$work" XDG_DATA_HOME="$work/data"

# Skips the test (CTest code 77) while korvex-cli lacks an option.
need_option() {
  "$cli" --help | grep -qE -- "^ +$1( |\$)" || { echo "korvex-cli has no $1 yet: skipped"; exit 77; }
}

# expect_line TEXT LINE: TEXT has exactly that line.
expect_line() {
  grep -qxF -- "$2" <<<"$1" || { printf 'missing line "%s" in:\n%s\n' "$2" "$1"; exit 1; }
}

# Runs until the prompt has come back after what was typed (--until when available).
settle() {
  if "$cli" --help | grep -qE -- "^ +--until( |\$)"; then echo --until "$1" --timeout "${2:-500}"; else echo --frames "${2:-500}"; fi
}
