#!/usr/bin/env bash
# Installs what is needed, builds every test and runs them through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
# Includes that point up a layer fail before anything is compiled.
python3 "$root/scripts/check-layers.py" "$root"
"$root/scripts/build.sh" test
cd "$root/build/test"
status=0
ctest -j "$(nproc)" --output-on-failure --timeout 600 "$@" || status=$?
if [[ -z "${VOREL_SKIP_TSAN:-}" ]] && [[ $# -eq 0 ]]; then
  # The threaded tests again, under ThreadSanitizer.
  "$root/scripts/build.sh" tsan test_threads
  (cd "$root/build/tsan" && ctest -j "$(nproc)" -L threads --output-on-failure --timeout 600) || status=$?
fi
if [[ -z "${VOREL_SKIP_FUZZ:-}" ]] && [[ $# -eq 0 ]]; then
  # The decoders of script-filled buffers under libFuzzer, for a bounded time.
  "$root/tests/fuzz/run.sh" "${VOREL_FUZZ_SECONDS:-30}" || status=$?
fi
exit $status
