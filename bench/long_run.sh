#!/usr/bin/env bash
# Plays the sample game headless for ten minutes in the release player and
# samples its memory (VmRSS from /proc) every few seconds. After the warm-up
# the memory must level off: the script prints the samples' summary and a
# verdict, and exits 1 when the memory still grows in the last third.
#
#   bench/long_run.sh [seconds=600] [interval=5] [warm-up=60]
#
# VOREL_PLAYER=<path> uses that player instead of building build/release.
# LONG_RUN_ENTRY=<folder or URL> plays something else than samples/game.
# LONG_RUN_PAGE=<file> plays that page of bench/compare/pages from a local
# server (webgl_churn.html: WebGL objects made and deleted each frame;
# text_images.html: a 2D screen of text and images).
# LONG_RUN_GROWTH_MB (default 4) is the growth the last third may show.
# LONG_RUN_VERBOSE=1 prints each sample as it is taken.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-600}
interval=${2:-5}
warmup=${3:-60}

player=${VOREL_PLAYER:-}
if [[ -z "$player" ]]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh" release vorel-player
  player="$root/build/release/runtime/vorel-player"
fi

work=$(mktemp -d)
server=""
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  [[ -n "$server" ]] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

entry=${LONG_RUN_ENTRY:-}
page=${LONG_RUN_PAGE:-}
if [[ -z "$entry" && -z "$page" && -f "$root/samples/game/index.html" ]]; then
  entry="$root/samples/game"
fi
if [[ -z "$entry" ]]; then
  # The page asked for, or without a sample game one of our own that
  # loads, fetches and draws over and over, served like a game from a
  # local server.
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$here/compare/pages" \
    >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 50); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null && break
    sleep 0.1
  done
  entry="http://127.0.0.1:$port/${page:-soak.html}"
fi

echo "long run: $entry for ${seconds}s, a sample every ${interval}s, warm-up ${warmup}s"
samples="$work/samples.txt"
VOREL_HOME="$work/home" ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} \
  "$player" --headless --console "$entry" >"$work/console.txt" 2>"$work/stderr.txt" &
pid=$!
start=$(date +%s)
while true; do
  now=$(date +%s)
  elapsed=$((now - start))
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "long run: the player ended after ${elapsed}s" >&2
    tail -20 "$work/stderr.txt" >&2
    exit 1
  fi
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  if [[ -n "$rss" ]]; then
    echo "$elapsed $rss" >>"$samples"
    # Each sample also goes out as it is taken, so a curve can be read
    # while the run goes on.
    [[ -n "${LONG_RUN_VERBOSE:-}" ]] && echo "sample ${elapsed}s $((rss / 1024)) MB"
  fi
  ((elapsed >= seconds)) && break
  sleep "$interval"
done
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
grep -a "BENCH soak" "$work/console.txt" | tail -1 | sed 's/^.*BENCH /last page report: /' || true

/usr/bin/python3 - "$samples" "$warmup" "${LONG_RUN_GROWTH_MB:-4}" <<'PY'
import sys
path, warmup, limit_mb = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
samples = [tuple(map(int, line.split())) for line in open(path) if line.strip()]
after = [(t, kb) for t, kb in samples if t >= warmup]
if len(after) < 6:
    print("verdict: too few samples after the warm-up")
    sys.exit(1)
mb = lambda kb: kb / 1024.0
first_third = after[:len(after) // 3]
last_third = after[-(len(after) // 3):]
# Medians of a few samples at each end of the last third, so one sample
# taken mid-collection does not decide.
def median(values):
    values = sorted(values)
    return values[len(values) // 2]
k = max(3, len(last_third) // 4)
growth = mb(median([kb for _, kb in last_third[-k:]]) - median([kb for _, kb in last_third[:k]]))
n = len(after)
mean_t = sum(t for t, _ in after) / n
mean_m = sum(mb(kb) for _, kb in after) / n
slope = sum((t - mean_t) * (mb(kb) - mean_m) for t, kb in after) / max(1e-9, sum((t - mean_t) ** 2 for t, _ in after))
print(f"samples: {len(samples)} ({len(after)} after the warm-up)")
print(f"RSS at start {mb(samples[0][1]):.1f} MB, at warm-up end {mb(after[0][1]):.1f} MB, "
      f"peak {mb(max(kb for _, kb in samples)):.1f} MB, last {mb(samples[-1][1]):.1f} MB")
print(f"after warm-up: min {mb(min(kb for _, kb in after)):.1f} MB, max {mb(max(kb for _, kb in after)):.1f} MB, "
      f"trend {slope * 60:+.2f} MB/min")
print(f"first third median {mb(median([kb for _, kb in first_third])):.1f} MB, "
      f"last third median {mb(median([kb for _, kb in last_third])):.1f} MB, "
      f"growth within the last third {growth:+.2f} MB (limit {limit_mb:.1f})")
if growth < limit_mb:
    print("verdict: steady")
    sys.exit(0)
print("verdict: GROWING")
sys.exit(1)
PY
