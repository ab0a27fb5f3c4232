#!/usr/bin/env bash
# A page that makes ten 1024x1024 canvases every frame and drops them, played
# headless in the release player for a minute (3600 frames). The player's
# peak resident memory must stay under 1 GB: dropped canvases have to go,
# with their pixels, as the collector takes them. The page is played twice,
# making its canvases with the runtime's createCanvas and with
# document.createElement('canvas'); each run must stay under the limit.
#
#   bench/canvas_memory.sh [frames=3600] [limit-MB=1024] [maker=both|createCanvas|createElement]
#
# VOREL_PLAYER=<path> uses that player instead of building build/release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
frames=${1:-3600}
limit=${2:-1024}
maker=${3:-both}
case "$maker" in
  both) makers=(createCanvas createElement) ;;
  createCanvas|createElement) makers=("$maker") ;;
  *) echo "usage: $0 [frames] [limit-MB] [both|createCanvas|createElement]" >&2; exit 2 ;;
esac

player=${VOREL_PLAYER:-}
if [[ -z "$player" ]]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh" release vorel-player
  player="$root/build/release/runtime/vorel-player"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for maker in "${makers[@]}"; do
  if [[ "$maker" == createCanvas ]]; then
    make='vorel_native.createCanvas(false)'
  else
    make="document.createElement('canvas')"
  fi
  cat > "$work/index.html" <<PAGE
<!DOCTYPE html><html><body><canvas width="64" height="64"></canvas><script>
var made = 0;
function frame() {
  for (var i = 0; i < 10; ++i) {
    var c = $make;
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
  echo "$maker: frames: $frames, canvases made: $((frames * 10)), peak resident memory: ${peak_mb} MB (limit ${limit} MB)"
  if (( peak_mb > limit )); then
    echo "FAIL: canvases dropped after $maker are not reclaimed in time"
    failed=1
  fi
done
if (( failed )); then
  exit 1
fi
echo "OK"
