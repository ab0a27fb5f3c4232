#!/usr/bin/env bash
# Configures and builds one of the project's build trees.
#   scripts/build.sh release   plain optimised build (player, benchmarks)
#   scripts/build.sh test      tests with AddressSanitizer and UBSan
#   scripts/build.sh tsan      the threaded tests under ThreadSanitizer
# Extra arguments go to the build tool (a target name, for instance).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true
# VOREL_JOBS limits parallel compiles on a machine shared with other builds.
jobs=${VOREL_JOBS:-$(nproc)}

case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release -DVOREL_TESTS=OFF -DVOREL_BENCH=ON) ;;
  test)    flags=(-DCMAKE_BUILD_TYPE=Debug -DVOREL_SANITIZE=ON -DVOREL_TESTS=ON) ;;
  tsan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DVOREL_TSAN=ON -DVOREL_TESTS=ON) ;;
  *) echo "usage: $0 release|test|tsan [build args]" >&2; exit 2 ;;
esac

dir="$root/build/$kind"
# Keep ccache's files inside the build tree unless the user chose a place.
export CCACHE_DIR=${CCACHE_DIR:-$root/build/.ccache}
cmake -S "$root" -B "$dir" "${flags[@]}" -Wno-dev >/dev/null
cmake --build "$dir" -j "$jobs" -- "$@"
