# Sourced by the build scripts: one compiler cache for every clone of the
# project on this machine. Paths under the clone are hashed relative to it
# and the working folder is left out, so a fresh clone (a CI run) reuses
# what an earlier clone compiled. A cache the user chose (CCACHE_DIR, or
# base_dir in ccache's own settings) is left as it is.
if [[ -z "${CCACHE_DIR:-}" ]]; then
  export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/vorel/ccache"
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
fi
if [[ -z "${CCACHE_BASEDIR:-}" ]] && command -v ccache >/dev/null 2>&1 && [[ -z "$(ccache -k base_dir 2>/dev/null)" ]]; then
  export CCACHE_BASEDIR="$root"
fi
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
