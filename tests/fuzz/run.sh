#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer) in a build tree of their own
# and runs each for a bounded time. Installs clang when it is missing.
#
#   tests/fuzz/run.sh [seconds per target] [target...]
#     (default 60 seconds, every target; a target is named as in the list
#     below, e.g. json_reader_fuzz)
#   tests/fuzz/run.sh --build-only [target...]
#     builds them and runs nothing (./test.sh builds while other tests run)
#
# Exits non-zero when a target finds a crash, a sanitizer error or a leak;
# the input that failed is written to build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."

build_only=0
if [[ "${1:-}" == --build-only ]]; then
  build_only=1
  shift
  seconds=0
else
  seconds="${1:-60}"
  shift || true
fi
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
((build_only)) && exit 0

mkdir -p "$build/artifacts"
# The targets run side by side, one per core (VOREL_FUZZ_JOBS; nproc by
# default): each is one process with its own time bound, seed and corpus, so
# running them together changes nothing a target does, only the wall time.
# Each writes to a log of its own ($build/logs): a target that failed shows
# it whole, one that passed its closing counts (the log stays on disk), so
# the end of a long test log still shows which tests failed before this.
jobs="${VOREL_FUZZ_JOBS:-$(nproc)}"
((jobs >= 1)) || jobs=1
logs="$build/logs"
mkdir -p "$logs"
run_target() {
  local target=$1 name="${1%_fuzz}"
  local corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  local dict=()
  [[ -f "tests/fuzz/$name.dict" ]] && dict=(-dict="tests/fuzz/$name.dict")
  "$build/tests/fuzz/$target" "$corpus" "${dict[@]}" \
    -max_total_time="$seconds" -seed="$seed" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1
}
declare -A running=()
failed=()
# finish_one: waits for one running target, shows its log, notes a failure.
finish_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local target=${running[$pid]}
  unset "running[$pid]"
  if ((status == 0)); then
    echo "fuzz: $target passed; $(grep -h '^Done ' "$logs/$target.log" || echo 'no run count')"
  else
    echo "fuzz: $target ended; its output:"
    cat "$logs/$target.log"
    echo "fuzz: $target failed (exit $status)"
    failed+=("$target")
  fi
}
for target in "${targets[@]}"; do
  ((${#running[@]} < jobs)) || finish_one
  echo "fuzz: $target for ${seconds}s"
  run_target "$target" > "$logs/$target.log" 2>&1 &
  running[$!]=$target
done
while ((${#running[@]})); do finish_one; done
if ((${#failed[@]})); then
  echo "fuzz: failures in ${failed[*]}; inputs in $build/artifacts/" >&2
  exit 1
fi
echo "fuzz: no failures"
