#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the player need.
# Quick when everything is present already: dpkg-query answers in about a second.
set -euo pipefail

PACKAGES=(
  cmake ninja-build lld g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
  libjavascriptcoregtk-4.1-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libsdl2-dev xvfb xauth
  libopenal-dev
  libcurl4-openssl-dev libssl-dev libsqlite3-dev sqlite3 zlib1g-dev libminizip-dev libpng-dev libstb-dev
  libgumbo-dev rapidjson-dev libicu-dev libxml2-dev libsecret-1-dev
  gnome-keyring dbus-daemon
  libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei fonts-noto-color-emoji
  libboost-dev python3-websockets
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
)


missing=()
# npm fetches build-time script dependencies; any installation of it will do.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
