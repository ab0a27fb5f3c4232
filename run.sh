#!/usr/bin/env bash
# Installs what is needed, builds the optimised programs and plays the
# bundled sample game as a player meets it: vorel-app installs the game from
# its shipped archive (the install overlay), starts it, and carries its
# login and pay commands to local stand-ins of the operator backend and the
# publisher API, which this script starts on 127.0.0.1 and stops again.
# With --player the bare runtime (vorel-player) plays the game folder
# instead. A window when a display exists, otherwise headless, writing the
# frames as PNG files. Other arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
road=app
if [[ "${1:-}" == "--player" ]]; then
  road=player
  shift
fi
"$root/scripts/install-deps.sh"
# A whole build: sources compile in batches (cmake/VorelTargets.cmake).
export VOREL_UNITY=${VOREL_UNITY:-1}
game="$root/samples/game"
# Each road writes its frames into a folder of its own: one run never
# deletes what the other wrote.
out="$root/build/frames/$road"
windowed=0
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && windowed=1

if [[ "$road" == player ]]; then
  "$root/scripts/build.sh" release vorel-player
  player="$root/build/release/runtime/vorel-player"
  if (( windowed )); then
    exec "$player" "$game" "$@"
  fi
  rm -rf "$out"
  mkdir -p "$out"
  "$player" --headless --frames 300 --frames-dir "$out" "$game" "$@"
  echo "run.sh: frames written to $out"
  exit 0
fi

"$root/scripts/build.sh" release vorel-app
app="$root/build/release/app/vorel-app"

# The application bundle: the sample game as the shipped archive.
bundle="$root/build/demo/bundle"
home="$root/build/demo/home"
mkdir -p "$bundle" "$home"
/usr/bin/python3 - "$root/samples" "$bundle/game.zip" <<'PY'
import os, sys, zipfile
samples, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
    for folder, _, files in os.walk(os.path.join(samples, "game")):
        for name in sorted(files):
            path = os.path.join(folder, name)
            archive.write(path, os.path.relpath(path, samples))
os.replace(target + ".part", target)
PY
# The publisher configuration the SDK sends with every request: sample ids
# the local stand-ins accept (a real deployment ships its own).
cat > "$bundle/PV.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>MELBIX_APPID</key><string>11</string>
<key>MELBIX_GAMEID</key><string>7</string>
<key>MELBIX_AGENT</key><string>3</string>
</dict></plist>
PLIST
# The SDK's pictures, where the SDK looks for them.
rm -rf "$bundle/PVSDK.bundle"
cp -r "$root/publisher/art/PVSDK.bundle" "$bundle/PVSDK.bundle"
# Each run installs the current sample anew; the player's own data stays.
rm -rf "$home/Library/Caches/game" "$home/Library/Caches/game.zip"

# The stand-ins: their addresses are the first line they write.
ports=$(mktemp)
/usr/bin/python3 "$root/tests/standins/standins.py" > "$ports" &
standins=$!
trap 'kill "$standins" 2>/dev/null || true; wait "$standins" 2>/dev/null || true; rm -f "$ports"' EXIT
for _ in $(seq 100); do
  [[ -s "$ports" ]] && break
  kill -0 "$standins" 2>/dev/null || { echo "run.sh: the stand-ins did not start" >&2; exit 1; }
  sleep 0.1
done
read -r backend publisher < <(/usr/bin/python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); print(a["backend"], a["publisher"])' "$ports")

# The SDK's own screens: the game's "Log in" opens its login window (any
# account name with the stand-ins' password demo123), "Top up" its pay
# centre, and the floating button its user centre.
args=(--bundle "$bundle" --backend-url "$backend" --publisher-host "$publisher" --set allowPlainHttp=true)
export VOREL_HOME="$home"
if (( windowed )); then
  "$app" "${args[@]}" "$@"
  exit 0
fi
# Headless nobody taps: a replayed tap on the start screen's "Log in" (the
# stage is 480 x 320 in the view's 960 x 640; frames count from the game's
# start), and the login window the SDK opens is recorded in the log.
taps="$root/build/demo/taps.txt"
printf 'f120 down 0 310 446\nf124 up 0 310 446\n' > "$taps"
rm -rf "$out"
mkdir -p "$out"
"$app" --headless --frames 400 --frames-dir "$out" --touches "$taps" --log-level INFO "${args[@]}" "$@"
echo "run.sh: frames written to $out"
