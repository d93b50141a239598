# Shared by the scripts: paths, preset, ccache settings.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PRESET="${VELMORA_PRESET:-dev}"
if [ "${CI:-}" = "true" ] && [ -z "${VELMORA_PRESET:-}" ]; then PRESET=ci; fi
BUILD_DIR="$ROOT/build/$PRESET"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
# The tests' precompiled header: ccache may cache it and what uses it only with these.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JOBS="${JOBS:-$(nproc)}"

configure_and_build() {
  cmake --preset "$PRESET" -S "$ROOT" >/dev/null && cmake --build "$BUILD_DIR" -j "$JOBS" "$@"
}

# Run-time settings of the sanitizer suite: stop at the first finding; leak checking on (a leak at
# exit fails the test; VELMORA_DETECT_LEAKS=0 turns it off for a local run); known noise of system
# libraries suppressed (tests/sanitizers/, each entry with its reason).
sanitizer_env() {
  export ASAN_OPTIONS="detect_leaks=${VELMORA_DETECT_LEAKS:-1}:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0:check_initialization_order=1${VELMORA_ASAN_EXTRA:+:$VELMORA_ASAN_EXTRA}"
  export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$ROOT/tests/sanitizers/ubsan.supp"
}
