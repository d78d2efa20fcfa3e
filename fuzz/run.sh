#!/usr/bin/env bash
# Builds the fuzzer with clang in build-fuzz and runs it for SECONDS (default 60)
# on a copy of the seed corpus. Extra arguments go to libFuzzer, for instance
#   bash fuzz/run.sh 3600 -workers=8 -jobs=8
# Exits non-zero when the fuzzer finds an input that breaks an invariant; the input
# is left in build-fuzz/ as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
sekunden=${1:-60}
shift || true

# The preset "fuzzer" of CMakePresets.json: clang, everything instrumented, in build-fuzz.
cmake --preset fuzzer
cmake --build --preset fuzzer

# The fuzzer adds what it finds to its working corpus; the seeds in the source
# tree stay as they are.
mkdir -p build-fuzz/corpus
cp -n tests/fuzz-corpus/* build-fuzz/corpus/
cd build-fuzz
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    fuzz/fuzz_kundendatei -max_total_time="$sekunden" -max_len=4000 -print_final_stats=1 "$@" corpus
