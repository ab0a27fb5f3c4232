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

# VOREL_UNITY=1 compiles each target's sources in batches: quicker for a
# whole build (./test.sh and ./run.sh ask for it), slower when one file
# changes. A tree keeps the choice it was configured with until told again.
if [[ -n "${VOREL_UNITY:-}" ]]; then
  if [[ "$VOREL_UNITY" == 0 ]]; then flags+=(-DVOREL_UNITY=OFF); else flags+=(-DVOREL_UNITY=ON); fi
fi

dir="$root/build/$kind"
source "$root/scripts/compiler-cache.sh"
# Ninja when it is there (scripts/install-deps.sh installs it); a tree made
# with another generator keeps it.
generator=()
if [[ ! -f "$dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$dir" "${generator[@]}" "${flags[@]}" -Wno-dev >/dev/null
cmake --build "$dir" -j "$jobs" -- "$@"
