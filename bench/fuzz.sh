#!/usr/bin/env bash
# Fuzzes the settings-file reader, the date and time parsing, a server event's
# reading and writing back, and the server's multistatus answers with
# libFuzzer, each for a while (default 60 s). New crashing inputs land in fuzz/regressions/,
# which the test suite replays.
#   bench/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"
"$root/scripts/setup"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DLEMBRIX_FUZZ=ON -DLEMBRIX_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target profile_fuzz datetime_fuzz event_fuzz multistatus_fuzz >/dev/null
for target in profile datetime event multistatus; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/regressions/$target"/* "$corpus/" 2>/dev/null || true
  echo "== $target: ${seconds}s"
  QT_QPA_PLATFORM=offscreen "$build/fuzz/${target}_fuzz" "$corpus" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -close_fd_mask=2 \
    -artifact_prefix="$root/fuzz/regressions/$target/" 2>&1 | grep -E "^#[0-9]+[[:space:]]*DONE|ERROR|SUMMARY|crash-|Done|INITED" || true
done
