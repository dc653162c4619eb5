#!/usr/bin/env bash
# Configures and builds one configuration into build/<name>.
#   scripts/build.sh release|asan|tsan|fuzz
# tsan builds only the tests of the parts that run threads: the copy, and the
# core's page stamps, sort keys and file syncs.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-release}
targets=()
case "$name" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=Debug -DQLX_SANITIZE=ON -DQLX_BUILD_BENCH=OFF) ;;
  tsan)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLX_TSAN=ON -DQLX_BUILD_GUI=OFF -DQLX_BUILD_BENCH=OFF)
           targets=(--target qlx_copy_tests --target qlx_core_tests) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLX_FUZZ=ON -DQLX_BUILD_GUI=OFF
                 -DQLX_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown configuration: $name" >&2; exit 2 ;;
esac
# Our own builds treat warnings as errors.
cmake -S . -B "build/$name" -G Ninja -DQLX_WERROR=ON "${args[@]}" >/dev/null
cmake --build "build/$name" -j "$(nproc)" "${targets[@]}"
