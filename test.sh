#!/usr/bin/env bash
# Installs what is needed, builds every test and runs them through CTest,
# then prints how long each phase took.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

# Whole builds compile each target's sources in batches
# (cmake/VorelTargets.cmake); VOREL_UNITY=0 compiles file by file.
export VOREL_UNITY=${VOREL_UNITY:-1}

phases=()
phase_start=$SECONDS
run_start=$SECONDS
# phase <name>: the time since the previous phase ended goes to <name>.
phase() {
  local spent=$((SECONDS - phase_start))
  phases+=("$(printf '  %-32s %3d:%02d' "$1" $((spent / 60)) $((spent % 60)))")
  phase_start=$SECONDS
}
report_phases() {
  local total=$((SECONDS - run_start))
  echo "test.sh: time per phase ($(nproc) cores)"
  ((${#phases[@]})) && printf '%s\n' "${phases[@]}"
  printf '  %-32s %3d:%02d\n' total $((total / 60)) $((total % 60))
}
trap report_phases EXIT

"$root/scripts/install-deps.sh"
# Includes that point up a layer fail before anything is compiled.
python3 "$root/scripts/check-layers.py" "$root"
phase "install and layer check"
"$root/scripts/build.sh" test
phase "build (AddressSanitizer)"
status=0
(cd "$root/build/test" && ctest -j "$(nproc)" --output-on-failure --timeout 600 "$@") || status=$?
phase "tests (AddressSanitizer)"
if [[ -z "${VOREL_SKIP_TSAN:-}" ]] && [[ $# -eq 0 ]]; then
  # The threaded tests again, under ThreadSanitizer.
  "$root/scripts/build.sh" tsan test_threads
  phase "build (ThreadSanitizer)"
  (cd "$root/build/tsan" && ctest -j "$(nproc)" -L threads --output-on-failure --timeout 600) || status=$?
  phase "tests (ThreadSanitizer)"
fi
if [[ -z "${VOREL_SKIP_FUZZ:-}" ]] && [[ $# -eq 0 ]]; then
  # The decoders of script-filled buffers under libFuzzer, for a bounded time.
  "$root/tests/fuzz/run.sh" "${VOREL_FUZZ_SECONDS:-30}" || status=$?
  phase "fuzz (build and run)"
fi
exit $status
