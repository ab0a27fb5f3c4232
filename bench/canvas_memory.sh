#!/usr/bin/env bash
# A page that makes ten 1024x1024 canvases every frame and drops them, played
# headless in the release player for a minute (3600 frames). The player's
# peak resident memory must stay under 1 GB: dropped canvases have to go,
# with their pixels, as the collector takes them.
#
#   bench/canvas_memory.sh [frames=3600] [limit-MB=1024]
#
# VOREL_PLAYER=<path> uses that player instead of building build/release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
frames=${1:-3600}
limit=${2:-1024}

player=${VOREL_PLAYER:-}
if [[ -z "$player" ]]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh" release vorel-player
  player="$root/build/release/rt2/vorel-player"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/index.html" <<'PAGE'
<!DOCTYPE html><html><body><canvas width="64" height="64"></canvas><script>
var made = 0;
function frame() {
  for (var i = 0; i < 10; ++i) {
    var c = vorel_native.createCanvas(false);
    c.width = 1024; c.height = 1024;
    c.getContext('2d').fillRect(0, 0, 16, 16);
    ++made;
  }
  if (made % 6000 === 0) console.log('canvases made: ' + made);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>
PAGE

/usr/bin/time -f '%M' -o "$work/peak" "$player" --headless --console --frames "$frames" "$work/index.html"
peak_kb=$(tail -1 "$work/peak")
peak_mb=$((peak_kb / 1024))
echo "frames: $frames, canvases made: $((frames * 10)), peak resident memory: ${peak_mb} MB (limit ${limit} MB)"
if (( peak_mb > limit )); then
  echo "FAIL: dropped canvases are not reclaimed in time"
  exit 1
fi
echo "OK"
