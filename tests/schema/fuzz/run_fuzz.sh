#!/bin/sh
# Builds the splitter's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time from a small
# seed corpus. Exit 77 (skipped) when clang or libFuzzer is not installed.
#   run_fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -eu
src=$1
work=$2
seconds=${3:-${VANTA_FUZZ_SECONDS:-10}}
# A fixed seed makes a test run repeat the same inputs; set FUZZ_SEED=0 for a
# random one when hunting for new faults.
seed=${FUZZ_SEED:-1}
cxx=${CLANGXX:-clang++}
command -v "$cxx" >/dev/null 2>&1 || { echo "clang++ not found: skipped"; exit 77; }
mkdir -p "$work/corpus" "$work/run"
probe="$work/probe.cpp"
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$probe"
"$cxx" -fsanitize=fuzzer "$probe" -o "$work/probe" >/dev/null 2>&1 ||
  { echo "libFuzzer not available: skipped"; exit 77; }

"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" -o "$work/script_splitter_fuzz" \
  "$src/tests/schema/fuzz/script_splitter_fuzz.cpp" "$src/schema/script_splitter.cpp" \
  "$src/platform/strings.cpp" "$src/platform/host_path.cpp" "$src/platform/text_encoding.cpp" \
  "$src/platform/error.cpp" "$src/platform/file_system.cpp" "$src/platform/regular_file.cpp" \
  "$src/platform/wildcard.cpp" \
  "$src/platform/date_time.cpp"

cp "$src"/tests/schema/fuzz/seeds/* "$work/corpus/"
# INPUT names are resolved in the current folder: run in an empty one.
cd "$work/run"
exec "$work/script_splitter_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
  -max_len=4096 -dict="$src/tests/schema/fuzz/sql.dict" -print_final_stats=1 -seed="$seed" "$work/corpus"
