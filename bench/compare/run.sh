#!/usr/bin/env bash
# Side-by-side benchmark: the same pages in vorel-player (headless, release
# build) and in headless Chromium (software GL) on this machine, one after
# the other, then one table: items at 60 fps (canvas 2D, WebGL, text, an
# engine's sprite batch), time to first frame (those pages and the start of
# phaser and pixi.js pages, WebGL and canvas) and peak memory, each with its
# ratio to Chromium, and the machine's load average beside it.
#
#   bench/compare/run.sh [--seconds N] [--pages LIST] [--runners vorel,chromium]
#                        [--repeat N] [--log FILE] [--markdown]
#
#   --seconds N   ramp time per page per runner (default 20)
#   --pages LIST  comma-separated, default all: canvas2d,webgl,text,
#                 bare-sprites,sprites,sprites-stencil,sprites-aa,pixi-sprites,pixi-sprites-aa,
#                 bare-sprites-1tex,pixi-sprites-1tex,
#                 phaser-webgl,pixi-webgl,phaser-canvas
#   --repeat N    runs of each engine page per runner; the median first
#                 frame counts (default 3)
#   --markdown    also print the table as Markdown (bench/compare/README.md)
#
# The whole run takes about 5-8 minutes with the defaults. Run it on a quiet
# machine: frame rates follow the load. VOREL_PLAYER=<path> uses that
# player instead of building build/release (VOREL_BARE=<path> the bare
# driver program, else build/release/bench/bench_bare_sprites); the engines (pinned in
# tests/engines) are installed once into build/release/bench-engines with
# npm, or taken from VOREL_ENGINES=<node_modules folder>.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

case "${1:-}" in
  -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac

if ! command -v chromium >/dev/null 2>&1; then
  echo "run.sh: installing Debian's chromium" >&2
  if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends chromium
fi

player=${VOREL_PLAYER:-}
if [[ -z "$player" ]]; then
  # Their output goes to standard error: standard output holds the table.
  "$root/scripts/install-deps.sh" >&2
  "$root/scripts/build.sh" release vorel-player bench_bare_sprites >&2
  player="$root/build/release/runtime/vorel-player"
fi
# The sprite case straight on the driver: the limit of the sprite rows.
bare=${VOREL_BARE:-$root/build/release/bench/bench_bare_sprites}

engines=${VOREL_ENGINES:-}
if [[ -z "$engines" ]]; then
  dest="$root/build/release/bench-engines"
  if [[ ! -f "$dest/installed.stamp" ]]; then
    bash "$root/tests/engines/install.sh" "$dest" "$dest/installed.stamp" >&2
  fi
  engines="$dest/node_modules"
fi

[[ -f "$here/pages/atlas.png" ]] || /usr/bin/python3 "$here/make_atlas.py" >/dev/null
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "chromium: $(chromium --version 2>/dev/null | head -1)"
echo "vorel-player: $player ($(git -C "$root" log -1 --format='%h %cd' --date=short 2>/dev/null || echo 'no git'))"
exec /usr/bin/python3 "$here/compare.py" --player "$player" --chromium "$(command -v chromium)" \
  --engines "$engines" --bare "$bare" "$@"
