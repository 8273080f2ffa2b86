# Shared by the cli_*.sh scripts: runs korvex-cli ($1) with our monitor in a scratch folder.
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A BASIC image in the user's data folder would replace the monitor.
export HOME="$work" XDG_DATA_HOME="$work/data"


# expect_line TEXT LINE: TEXT has exactly that line.
expect_line() {
  grep -qxF -- "$2" <<<"$1" || { printf 'missing line "%s" in:\n%s\n' "$2" "$1"; exit 1; }
}
