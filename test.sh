#!/usr/bin/env bash
# Installs what is needed, builds every test and runs them through CTest,
# then prints how long each phase took.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

# Whole builds compile each target's sources in batches
# (cmake/VorelTargets.cmake); VOREL_UNITY=0 compiles file by file.
export VOREL_UNITY=${VOREL_UNITY:-1}

# Each phase's wall time and the processor time its commands used (user and
# system, of every process this script waited for): on a machine shared
# with other work the wall time grows, the processor time does not.
phases=()
# children_cpu: hundredths of a second of processor time used so far by the
# finished children of this script (read from the kernel's count for it).
children_cpu() {
  local fields
  read -r -a fields < "/proc/$$/stat"
  # Fields 16 and 17: children's user and system clock ticks.
  echo $(( (fields[15] + fields[16]) * 100 / $(getconf CLK_TCK) ))
}
phase_start=$SECONDS
phase_cpu=$(children_cpu)
run_start=$SECONDS
run_cpu=$phase_cpu
# duration <seconds>: minutes and seconds.
duration() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
# phase <name>: the time since the previous phase ended goes to <name>.
phase() {
  local spent=$((SECONDS - phase_start)) cpu now
  now=$(children_cpu)
  cpu=$(((now - phase_cpu) / 100))
  phases+=("$(printf '  %-32s %8s %10s   %s' "$1" "$(duration "$spent")" "$(duration "$cpu")" \
    "$(cut -d' ' -f1-3 /proc/loadavg)")")
  phase_start=$SECONDS
  phase_cpu=$now
}
report_phases() {
  local total=$((SECONDS - run_start)) cpu=$((($(children_cpu) - run_cpu) / 100))
  echo "test.sh: time per phase ($(nproc) cores): wall, processor (user+system), load average at its end"
  ((${#phases[@]})) && printf '%s\n' "${phases[@]}"
  printf '  %-32s %8s %10s\n' total "$(duration "$total")" "$(duration "$cpu")"
  report_failures
}
# The tests that failed in this run, tree by tree, repeated last: a log read
# from its end (a CI page, a terminal's scroll-back) shows them without the
# thousands of lines the later phases print.
failed_lists=()
# run_ctest <tree> <ctest arguments...>: CTest in build/<tree>, whose list
# of failed tests is taken away first so that only this run's is reported.
run_ctest() {
  local tree=$1 list="$root/build/$1/Testing/Temporary/LastTestsFailed.log"
  shift
  rm -f "$list"
  failed_lists+=("$tree:$list")
  (cd "$root/build/$tree" && ctest "$@")
}
report_failures() {
  local entry tree list line
  for entry in "${failed_lists[@]}"; do
    tree=${entry%%:*} list=${entry#*:}
    [[ -s "$list" ]] || continue
    echo "test.sh: tests that failed in build/$tree:"
    # "<number>:<name>" lines, the last one without its line end.
    while IFS= read -r line || [[ -n "$line" ]]; do echo "  ${line#*:}"; done < "$list"
  done
}
# builds: the background builds below, in a process group of their own,
# stopped with everything they started if this script ends before them.
builds=""
on_exit() {
  [[ -n "$builds" ]] && kill -TERM -- "-$builds" 2>/dev/null
  report_phases
}
trap on_exit EXIT

"$root/scripts/install-deps.sh"
# Includes that point up a layer fail before anything is compiled.
python3 "$root/scripts/check-layers.py" "$root"
phase "install and layer check"
tsan=0 fuzz=0
[[ -z "${VOREL_SKIP_TSAN:-}" ]] && [[ $# -eq 0 ]] && tsan=1
[[ -z "${VOREL_SKIP_FUZZ:-}" ]] && [[ $# -eq 0 ]] && fuzz=1
# The other two trees build beside the AddressSanitizer build and tests:
# the tests leave about a fifth of the processors idle (they wait on
# windows, servers and child programs), the build a little at its links. At
# the lowest priority these compilers take only that idle time, so the rest
# runs as fast as alone; their output is shown once the tests are done.
builds_log="$root/build/other-builds.log"
if ((tsan || fuzz)); then
  mkdir -p "$root/build"
  set -m
  (
    renice -n 19 -p "$BASHPID" > /dev/null
    tsan_status=0
    # The ThreadSanitizer tree compiles file by file: in batches a file
    # that misses an include compiles all the same when another file of its
    # batch brings the header in, and a build without batches (CMake's
    # default) then fails.
    if ((tsan)); then VOREL_UNITY=0 "$root/scripts/build.sh" tsan test_threads || tsan_status=$?; fi
    # A failed fuzz build fails again, with its message, when the fuzz run
    # below builds.
    if ((fuzz)); then "$root/tests/fuzz/run.sh" --build-only || true; fi
    exit "$tsan_status"
  ) > "$builds_log" 2>&1 < /dev/null &
  builds=$!
  set +m
fi
"$root/scripts/build.sh" test
phase "build (AddressSanitizer)"
status=0
run_ctest test -j "$(nproc)" --output-on-failure --timeout 600 "$@" || status=$?
phase "tests (AddressSanitizer)"
if [[ -n "$builds" ]]; then
  builds_status=0
  wait "$builds" || builds_status=$?
  builds=""
  cat "$builds_log"
  if ((builds_status != 0)); then
    echo "test.sh: the ThreadSanitizer build failed (its output is above)" >&2
    status=1
    tsan=0
  fi
  # Their processor time, most of it spent beside the tests; the wall time
  # is what was left of them after the tests ended.
  phase "builds (ThreadSanitizer, fuzz)"
fi
if ((tsan)); then
  # The threaded tests again, under ThreadSanitizer.
  run_ctest tsan -j "$(nproc)" -L threads --output-on-failure --timeout 600 || status=$?
  phase "tests (ThreadSanitizer)"
fi
if ((fuzz)); then
  # The decoders of script-filled buffers under libFuzzer, for a bounded
  # time each, side by side (already built: this only checks the build).
  "$root/tests/fuzz/run.sh" "${VOREL_FUZZ_SECONDS:-30}" || status=$?
  phase "fuzz (run)"
fi
exit $status
