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

targets=(displaylist_decoder_fuzz gl_batch_decoder_fuzz cache_side_file_fuzz html_page_fuzz
  shader_source_check_fuzz json_reader_fuzz update_list_fuzz)
if (($# > 0)); then
  for wanted in "$@"; do
    [[ " ${targets[*]} " == *" $wanted "* ]] || { echo "fuzz: no target $wanted" >&2; exit 2; }
  done
  targets=("$@")
fi
build_start=$SECONDS
# The build script's tree, compiler cache and batches (VOREL_UNITY=1, as
# ./test.sh sets it, compiles the runtime's libraries in batches).
scripts/build.sh fuzz "${targets[@]}"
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
