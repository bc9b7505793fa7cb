#!/usr/bin/env bash
# Builds a release build of Keyloft and starts it. Installs what is missing first
# (Debian/Ubuntu, apt). Arguments are passed to the program.
#
# Without a display (no DISPLAY), it starts a private Xvfb, runs the program against the
# built-in virtual keyboard, writes a screenshot of the main window, prints its path and ends.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh build
build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKL_TESTS=OFF >/dev/null
ninja -C "$build" keyloft keyloft_data keyloft_skins

if [ -n "${DISPLAY:-}" ]; then
  exec "$build/bin/keyloft" "$@"
fi

shots="$PWD/screenshots"
mkdir -p "$shots"
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/keyloft-run.XXXXXX")
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 -nolisten tcp >"$run_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -rf "$run_dir"' EXIT
display=""
for _ in $(seq 1 100); do
  if read -r -t 0.1 -u "$display_fd" display && [ -n "$display" ]; then break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
done
if [ -z "$display" ]; then
  echo "run.sh: Xvfb did not start" >&2
  cat "$run_dir/xvfb.log" >&2
  exit 1
fi
# A settings and data folder of this run's own, so the user's are left alone.
DISPLAY=":$display" XDG_CONFIG_HOME="$run_dir/config" XDG_DATA_HOME="$run_dir/data" \
  XDG_RUNTIME_DIR="$run_dir" "$build/bin/keyloft" --virtual-keyboard --screenshot "$shots/keyloft-main-window.png"
