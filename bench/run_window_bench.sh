#!/usr/bin/env bash
# Runs bench/window_bench on a private Xvfb (no window manager, no compositor), so that nothing
# else paints or takes the pointer meanwhile. Usage: bench/run_window_bench.sh <build folder>
# (a release build configured with -DKL_BENCH=ON).
set -euo pipefail
build=${1:-build-release}
ninja -C "$build" window_bench
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null' EXIT
display=""
for _ in $(seq 1 100); do
  if read -r -t 0.1 -u "$display_fd" display && [ -n "$display" ]; then break; fi
done
[ -n "$display" ] || { echo "run_window_bench.sh: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$display" "$build/bin/window_bench" "${@:2}"
