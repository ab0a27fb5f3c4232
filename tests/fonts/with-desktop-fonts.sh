#!/usr/bin/env bash
# Runs a command as on a desktop with the usual fonts installed, without
# installing them: in a private mount namespace (root only), /usr/share/fonts,
# /etc/fonts, /usr/share/fontconfig and fontconfig's cache are copies that
# also hold the packages below, so nothing outside the command sees them.
# The tests must pass the same way inside it as outside:
#   tests/fonts/with-desktop-fonts.sh ./test.sh
# The packages are downloaded once (apt-get download) into the work folder
# (VOREL_DESKTOP_FONTS, default /tmp/vorel-desktop-fonts).
set -euo pipefail
packages=(fonts-liberation fonts-noto-cjk fonts-noto-mono fonts-noto-core)
work=${VOREL_DESKTOP_FONTS:-/tmp/vorel-desktop-fonts}
(($# > 0)) || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "$0: needs root (a mount namespace)" >&2; exit 2; }

if [[ ! -f "$work/ready" ]]; then
  rm -rf "$work"
  mkdir -p "$work/debs" "$work/extracted" "$work/cache"
  # apt downloads as its own user where it can write.
  chown _apt "$work/debs" 2>/dev/null || true
  (cd "$work/debs" && apt-get download "${packages[@]}")
  for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$work/extracted"; done
  cp -a /usr/share/fonts "$work/fonts"
  cp -a "$work/extracted/usr/share/fonts/." "$work/fonts/"
  cp -a /etc/fonts "$work/etc-fonts"
  [[ -d "$work/extracted/etc/fonts" ]] && cp -a "$work/extracted/etc/fonts/." "$work/etc-fonts/"
  cp -a /usr/share/fontconfig "$work/fontconfig"
  # The rules a package keeps in fontconfig's folder are turned on as its
  # installation would.
  for rules in "$work"/extracted/usr/share/fontconfig/conf.avail/*.conf; do
    [[ -e "$rules" ]] || continue
    cp -a "$rules" "$work/fontconfig/conf.avail/"
    ln -sf "/usr/share/fontconfig/conf.avail/$(basename "$rules")" "$work/etc-fonts/conf.d/$(basename "$rules")"
  done
  touch "$work/ready"
fi

exec unshare -m bash -c '
  work=$1; shift
  mount --bind "$work/fonts" /usr/share/fonts
  mount --bind "$work/etc-fonts" /etc/fonts
  mount --bind "$work/fontconfig" /usr/share/fontconfig
  mount --bind "$work/cache" /var/cache/fontconfig
  exec "$@"' desktop-fonts "$work" "$@"
