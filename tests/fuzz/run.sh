#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer) in a build tree of their own
# and runs each for a bounded time. Installs clang when it is missing.
#
#   tests/fuzz/run.sh [seconds per target] [target...]
#     (default 60 seconds, every target; a target is named as in the list
#     below, e.g. json_reader_fuzz)
#
# Exits non-zero when a target finds a crash, a sanitizer error or a leak;
# the input that failed is written to build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${1:-60}"
shift || true
# A fixed seed makes a run repeatable: a slower machine explores a prefix of
# what a faster one did. VOREL_FUZZ_SEED=0 lets libFuzzer pick one.
seed="${VOREL_FUZZ_SEED:-1}"
build=build/fuzz

fuzzer_works() {
  command -v clang++ >/dev/null 2>&1 &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1
}
if ! fuzzer_works; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "fuzz: clang with libFuzzer is missing; run as root to install it" >&2
    exit 1
  fi
  echo "fuzz: installing clang"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang >/dev/null
  # libFuzzer's runtime comes with the versioned compiler-rt package.
  fuzzer_works || apt-get install -y -qq --no-install-recommends \
    "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev" >/dev/null
  fuzzer_works || { echo "fuzz: clang cannot link libFuzzer programs" >&2; exit 1; }
fi

# Everything is instrumented; -O1 and line tables keep the build quick and
# the reports readable.
flags="-O1 -g1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
# The build scripts' compiler cache and Ninja when present; this tree
# compiles file by file.
root=$(pwd)
source scripts/compiler-cache.sh
options=()
[[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1 && options+=(-G Ninja)
options+=(-DVOREL_UNITY=OFF)
cmake -S . -B "$build" -Wno-dev "${options[@]}" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVOREL_FUZZ=ON -DVOREL_TESTS=OFF >/dev/null

targets=(displaylist_decoder_fuzz gl_batch_decoder_fuzz cache_side_file_fuzz html_page_fuzz
  shader_source_check_fuzz json_reader_fuzz update_list_fuzz)
if (($# > 0)); then
  for wanted in "$@"; do
    [[ " ${targets[*]} " == *" $wanted "* ]] || { echo "fuzz: no target $wanted" >&2; exit 2; }
  done
  targets=("$@")
fi
build_start=$SECONDS
cmake --build "$build" -j"${VOREL_JOBS:-$(nproc)}" --target "${targets[@]}"
echo "fuzz: targets built in $((SECONDS - build_start)) s"

mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  dict=()
  [[ -f "tests/fuzz/$name.dict" ]] && dict=(-dict="tests/fuzz/$name.dict")
  echo "fuzz: $target for ${seconds}s"
  "$build/tests/fuzz/$target" "$corpus" "${dict[@]}" \
    -max_total_time="$seconds" -seed="$seed" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1
done
echo "fuzz: no failures"
