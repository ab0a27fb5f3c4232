#!/usr/bin/env bash
# Side-by-side benchmark: the same pages in vorel-player (headless, release
# build) and in headless Chromium (software GL) on this machine, one after
# the other, then a table of sprites at 60 fps, time to first frame and peak
# memory, each with its ratio to Chromium.
#
#   bench/compare/run.sh [--seconds N] [--pages canvas2d,webgl,text] [--log FILE]
#
# VOREL_PLAYER=<path> uses that player instead of building build/release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if ! command -v chromium >/dev/null 2>&1; then
  echo "run.sh: installing Debian's chromium" >&2
  if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends chromium
fi

player=${VOREL_PLAYER:-}
if [[ -z "$player" ]]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh" release vorel-player
  player="$root/build/release/rt2/vorel-player"
fi

[[ -f "$here/pages/atlas.png" ]] || /usr/bin/python3 "$here/make_atlas.py" >/dev/null
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "chromium: $(chromium --version 2>/dev/null | head -1)"
exec /usr/bin/python3 "$here/compare.py" --player "$player" --chromium "$(command -v chromium)" "$@"
