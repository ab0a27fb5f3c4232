#!/usr/bin/env bash
# Installs what is needed, builds the optimised player and plays the bundled
# sample game: in a window when a display exists, otherwise headless,
# writing its frames as PNG files.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release vorel-player
player="$root/build/release/rt2/vorel-player"
game="$root/samples/game"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$player" "$game" "$@"
fi
out="$root/build/frames"
rm -rf "$out"
mkdir -p "$out"
"$player" --headless --frames 300 --frames-dir "$out" "$game" "$@"
echo "run.sh: frames written to $out"
