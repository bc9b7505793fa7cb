#!/usr/bin/env bash
# A fuzzing campaign: builds the fuzz build (clang, libFuzzer, ASan + UBSan) and runs every
# fuzz target in turn for the given time, each from its seed corpus in tests/fuzz/corpus/<name>
# and a working corpus kept outside the tree, so that the next campaign goes on from where this
# one stopped. Prints per target the time, the runs and the coverage from libFuzzer's final
# figures, and the findings (crashing, leaking, hanging or memory-exhausting inputs), which are
# kept in the working folder.
#   tools/fuzz-campaign.sh [seconds-per-target] [--merge] [target ...]
#     seconds-per-target   default 60; a long campaign is 3600
#     --merge              afterwards merge what each working corpus found that adds coverage
#                          into tests/fuzz/corpus/<name> (libFuzzer -merge=1; nothing is removed)
#     target ...           only these targets (names without "_fuzz")
#   KL_FUZZ_WORK           the working folder, default ~/.cache/keyloft-fuzz
# The exit status is 1 when any target has a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=60
merge=0
targets=()
for arg in "$@"; do
  case "$arg" in
    --merge) merge=1 ;;
    ''|*[!0-9]*) targets+=("$arg") ;;
    *) seconds=$arg ;;
  esac
done
work=${KL_FUZZ_WORK:-$HOME/.cache/keyloft-fuzz}

fuzz=build-fuzz
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C "$fuzz" -j "$(nproc)" fuzzers >/dev/null

if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$fuzz"/bin/*_fuzz; do targets+=("$(basename "$binary" _fuzz)"); done
fi

found=0
printf '%-14s %8s %12s %8s %9s\n' target seconds runs cov findings
for name in "${targets[@]}"; do
  binary="$root/$fuzz/bin/${name}_fuzz"
  [ -x "$binary" ] || { echo "no fuzz target $name" >&2; exit 2; }
  corpus="$work/$name/corpus"
  findings="$work/$name/findings"
  log="$work/$name/last.log"
  mkdir -p "$corpus" "$findings"
  before=$(find "$findings" -type f | wc -l)
  start=$(date +%s)
  # A crash ends the run early; the campaign goes on with the next target.
  "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1 || true
  elapsed=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  new=$(($(find "$findings" -type f | wc -l) - before))
  printf '%-14s %8s %12s %8s %9s\n' "$name" "$elapsed" "${runs:-?}" "${cov:-?}" "$new"
  if [ "$new" -gt 0 ]; then
    found=1
    grep -m 1 -E '^==[0-9]+==ERROR|^SUMMARY|ALARM|out-of-memory|deadly signal' "$log" | sed 's/^/    /' || true
    echo "    inputs in $findings, log in $log"
  fi
  if [ "$merge" -eq 1 ]; then
    "$binary" -merge=1 "$root/tests/fuzz/corpus/$name" "$corpus" >"$work/$name/merge.log" 2>&1 ||
      { echo "    merge failed: $work/$name/merge.log"; found=1; }
  fi
done
exit "$found"
