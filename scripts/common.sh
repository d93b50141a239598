# Shared by the scripts: paths, preset, ccache settings.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PRESET="${VELMORA_PRESET:-dev}"
if [ "${CI:-}" = "true" ] && [ -z "${VELMORA_PRESET:-}" ]; then PRESET=ci; fi
BUILD_DIR="$ROOT/build/$PRESET"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JOBS="${JOBS:-$(nproc)}"

configure_and_build() {
  cmake --preset "$PRESET" -S "$ROOT" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS" "$@"
}
