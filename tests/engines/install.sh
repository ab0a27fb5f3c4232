#!/usr/bin/env bash
# Installs the pinned game engines (package.json + package-lock.json beside
# this script) into a folder of the build tree, never into the sources.
# Usage: install.sh <destination folder> <stamp file>
# A failed install is reported and leaves the engine tests to skip; the
# build goes on.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dest=$1
stamp=$2
mkdir -p "$dest"
cp "$here/package.json" "$here/package-lock.json" "$dest/"
if ! command -v npm >/dev/null 2>&1; then
  echo "web engines: npm is not installed; the engine start-up tests will be skipped" >&2
elif ! (cd "$dest" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error); then
  echo "web engines: npm ci failed; the engine start-up tests will be skipped" >&2
fi
touch "$stamp"
exit 0
