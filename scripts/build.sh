#!/usr/bin/env bash
# Configures and builds one of the project's build trees.
#   scripts/build.sh release   plain optimised build (player, benchmarks)
#   scripts/build.sh test      tests with AddressSanitizer and UBSan
#   scripts/build.sh tsan      the threaded tests under ThreadSanitizer
#   scripts/build.sh fuzz      the fuzz targets with clang (tests/fuzz/run.sh)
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
  fuzz)
    # Everything is instrumented; -O1 and line tables keep the build quick
    # and the reports readable.
    fuzz_flags="-O1 -g1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
    flags=(-DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
      -DCMAKE_C_FLAGS="$fuzz_flags" -DCMAKE_CXX_FLAGS="$fuzz_flags"
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DVOREL_FUZZ=ON -DVOREL_TESTS=OFF) ;;
  *) echo "usage: $0 release|test|tsan|fuzz [build args]" >&2; exit 2 ;;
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
if ! grep -q '^VOREL_UNITY:BOOL=ON$' "$dir/CMakeCache.txt"; then
  exec cmake --build "$dir" -j "$jobs" -- "$@"
fi

# In batches, two files of one target that name a private helper alike
# stop their batch from compiling. Then the files of the batches that
# failed compile alone (VOREL_UNITY_ALONE_EXTRA) and the build goes on, so
# a new pair costs minutes, not the run; the warning names the batches.
keep=(-k)
grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt" && keep=(-k 0)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
extra=()
for attempt in 1 2 3; do
  if cmake --build "$dir" -j "$jobs" -- "${keep[@]}" "$@" 2>&1 | tee "$log"; then
    exit 0
  fi
  mapfile -t failed < <(grep -E '^FAILED: |\*\*\* \[' "$log" | grep -o 'batches/[A-Za-z0-9_]*\.cpp\.o' |
    sed 's#^batches/##; s#\.cpp\.o$##' | sort -u)
  ((${#failed[@]})) || exit 1
  for name in "${failed[@]}"; do
    batch=$(find "$dir" -path "*/batches/$name.cpp" -print -quit)
    [[ -n "$batch" ]] && mapfile -t -O "${#extra[@]}" extra < <(sed -n 's/^#include "\(.*\)"$/^\1$/p' "$batch")
  done
  echo "build.sh: warning: batches ${failed[*]} did not compile; their files compile alone" >&2
  cmake -S "$root" -B "$dir" -DVOREL_UNITY_ALONE_EXTRA="$(IFS=';'; echo "${extra[*]}")" -Wno-dev >/dev/null
done
exit 1
