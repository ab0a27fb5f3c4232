#!/usr/bin/env bash
# Installs the pinned XML parser (package.json + package-lock.json beside
# this script) into a folder of the build tree, never into the sources.
# Usage: install.sh <destination folder> <stamp file>
#
# The program cannot be built without it, so a failed install fails the
# build with a message that says what is missing. An install already in
# the destination at the pinned version is kept, so a build without
# network access goes on once the parser was fetched.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dest=$1
stamp=$2
package=@xmldom/xmldom
wanted=$(sed -n 's/.*"@xmldom\/xmldom":[[:space:]]*"\([^"]*\)".*/\1/p' "$here/package.json" | head -n 1)
installed_json="$dest/node_modules/$package/package.json"

installed_version() {
  [ -f "$installed_json" ] || return 0
  sed -n 's/^[[:space:]]*"version":[[:space:]]*"\([^"]*\)".*/\1/p' "$installed_json" | head -n 1
}

mkdir -p "$dest"
if [ -n "$wanted" ] && [ "$(installed_version)" = "$wanted" ] && cmp -s "$here/package-lock.json" "$dest/package-lock.json"; then
  touch "$stamp"
  exit 0
fi

cp "$here/package.json" "$here/package-lock.json" "$dest/"
if ! command -v npm >/dev/null 2>&1; then
  echo "built-in XML parser: npm is not installed, so $package $wanted cannot be fetched;" \
       "run scripts/install-deps.sh first" >&2
  exit 1
fi
if ! (cd "$dest" && npm ci --prefer-offline --no-audit --no-fund --ignore-scripts --loglevel=error); then
  echo "built-in XML parser: fetching $package $wanted from the npm registry failed;" \
       "the built-in scripts need it (check the network or the npm cache and build again)" >&2
  exit 1
fi
if [ "$(installed_version)" != "$wanted" ]; then
  echo "built-in XML parser: $package $wanted did not install into $dest" >&2
  exit 1
fi
touch "$stamp"
