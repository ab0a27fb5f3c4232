#!/usr/bin/env bash
# The engine-style sprite scene (pages/sprites.js: a multi-texture batch
# renderer whose shader is sized by MAX_TEXTURE_IMAGE_UNITS, one atlas, N
# moving, turning sprites) in vorel-player and in headless Chromium, one
# after the other: prints the largest sprite count each holds at 60 fps and
# the ratio. The goal is at least twice Chromium's count; it is a benchmark,
# not a test, and the numbers move with the machine's load.
#
#   bench/compare/sprites.sh [--seconds N]      (default 20 per runner)
#
# VOREL_PLAYER=<path> uses that player instead of building build/release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp /tmp/vorel-sprites-XXXXXX.log)
trap 'rm -f "$log"' EXIT
"$here/run.sh" --pages sprites --log "$log" "$@" >&2
count() { sed -n "s/^sprites $1 result page=sprites items=\([0-9]*\).*/\1/p" "$log" | tail -1; }
units() { sed -n "s/^sprites $1 info texture_units=\([0-9]*\).*/\1/p" "$log" | tail -1; }
vorel=$(count vorel)
chromium=$(count chromium)
echo "vorel-player: ${vorel:-none} sprites at 60 fps (texture units: $(units vorel))"
echo "chromium:     ${chromium:-none} sprites at 60 fps (texture units: $(units chromium))"
if [[ -n "$vorel" && -n "$chromium" && "$chromium" -gt 0 ]]; then
  awk -v a="$vorel" -v b="$chromium" 'BEGIN { printf "ratio:        %.2fx (goal: 2.00x or more)\n", a / b }'
fi
