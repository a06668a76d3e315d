#!/usr/bin/env bash
# Fuzzes the settings-file reader and the date and time parsing with libFuzzer,
# each for a while (default 60 s). New crashing inputs land in fuzz/regressions/,
# which the test suite replays.
#   bench/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"
"$root/scripts/setup"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DLEMBRIX_FUZZ=ON -DLEMBRIX_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target profile_fuzz datetime_fuzz >/dev/null
for target in profile datetime; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/regressions/$target"/* "$corpus/" 2>/dev/null || true
  echo "== $target: ${seconds}s"
  QT_QPA_PLATFORM=offscreen "$build/fuzz/${target}_fuzz" "$corpus" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$root/fuzz/regressions/$target/" 2>&1 | grep -E "^#[0-9]+ *DONE|ERROR|SUMMARY|crash-|Done" || true
done
