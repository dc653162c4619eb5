#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, the build under
# AddressSanitizer + UndefinedBehaviorSanitizer, the copy tests under
# ThreadSanitizer, and the fuzzers for a fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== house rules"
bash scripts/check-style.sh
bash scripts/check-floors.sh

echo "== plain build"
bash scripts/build.sh release
ctest --test-dir build/release --output-on-failure -j 2
bash scripts/check-tidy.sh build/release

echo "== package"
bash scripts/check-package.sh build/release

echo "== sanitizer build"
bash scripts/build.sh asan
ctest --test-dir build/asan --output-on-failure -j 2

echo "== thread sanitizer build (the parts that run threads)"
bash scripts/build.sh tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build/tsan/tests/qlx_copy_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build/tsan/tests/qlx_core_tests \
  --gtest_filter='RunChunks.*:ChunksAhead.*:FileBatch.*:FolderStamps.*:KeySorts.*:FindItemsRequiring.*:InFlight.*:ItemDownloads.*:FetchPipeline*'

if [ -d fuzz ] && ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzzing"
  bash scripts/build.sh fuzz
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    corpus="fuzz/corpus/$(basename "$f")"
    mkdir -p "build/fuzz/corpus-$(basename "$f")"
    "$f" -max_total_time="${QLX_FUZZ_SECONDS:-60}" -rss_limit_mb=2048 \
      "build/fuzz/corpus-$(basename "$f")" $( [ -d "$corpus" ] && echo "$corpus" ) 2>&1 | tail -n 3
  done
fi
echo "all tests passed"
