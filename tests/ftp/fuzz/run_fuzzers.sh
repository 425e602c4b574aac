#!/usr/bin/env bash
# Builds the FTP fuzz targets with clang and runs each for a bounded time.
# Usage: run_fuzzers.sh <repository> <work folder> [seconds per target]
# Exits 77 (test skipped) when clang is not installed; non-zero on a crash, a
# hang or a sanitizer report.
set -euo pipefail
repo=$1
work=$2
seconds=${3:-${VANTA_FUZZ_SECONDS:-10}}
# A fixed seed makes a test run repeat the same inputs; set FUZZ_SEED=0 for a
# random one when hunting for new faults.
seed=${FUZZ_SEED:-1}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: fuzzing skipped"
  exit 77
fi
here="$repo/tests/ftp/fuzz"
log="$work/build.log"
mkdir -p "$work"
if ! { cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$work/build" -j 2; } >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
for target in reply_fuzz listing_fuzz; do
  corpus="$work/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  run_log="$work/$target.log"
  status=0
  "$work/build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=40000 -print_final_stats=1 -artifact_prefix="$work/" -seed="$seed" \
    "$corpus" "$here/seeds/$target" >"$run_log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    # The report starts at the sanitizer's or libFuzzer's first complaint;
    # the progress lines before it say nothing.
    grep -n -m1 -E 'ERROR|runtime error|==[0-9]+==|ALARM|out-of-memory|deadly signal' "$run_log" |
      cut -d: -f1 | { read -r first || first=1; tail -n +"$first" "$run_log" | head -n 80; }
    echo "$target failed with status $status (full output: $run_log)"
    exit 1
  fi
  tail -n 15 "$run_log"
done
