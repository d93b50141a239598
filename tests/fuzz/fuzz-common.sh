# Shared by tests/fuzz/run-regression and scripts/fuzz (sourced, not run).
# Builds the fuzz project with clang into build/fuzz and knows each target's dictionary.

FUZZ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
FUZZ_SRC="$FUZZ_ROOT/tests/fuzz"
FUZZ_BUILD="${VELMORA_FUZZ_BUILD:-$FUZZ_ROOT/build/fuzz}"
FUZZ_CXX="${VELMORA_FUZZ_CXX:-clang++-14}"

fuzz_build() {
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velmora-ccache}"
  export CCACHE_BASEDIR="$FUZZ_ROOT" CCACHE_NOHASHDIR=1
  cmake -S "$FUZZ_SRC" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$FUZZ_CXX" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$FUZZ_BUILD" -j"${JOBS:-3}"
}

# Names of the built targets, optionally only those containing $1.
fuzz_targets() {
  local t
  for t in "$FUZZ_BUILD"/bin/fuzz_*; do
    [ -x "$t" ] || continue
    t="$(basename "$t")"
    [ -n "${1:-}" ] && [[ "$t" != *"$1"* ]] && continue
    echo "$t"
  done
}

# The -dict= option of a target, if it has a dictionary.
fuzz_dict_option() {
  case "$1" in
    fuzz_json_records|fuzz_prefs_file|fuzz_franchise_answers) echo "-dict=$FUZZ_SRC/dict/json.dict" ;;
    fuzz_route_names|fuzz_list_filters|fuzz_url_encoder) echo "-dict=$FUZZ_SRC/dict/route.dict" ;;
  esac
}

# The per-input time limit of a target: one second, except where a single input may legitimately
# be heavy (the picture reader decodes and scales pictures up to the loader's 16-megapixel cap,
# which under ASan takes a few seconds).
fuzz_timeout_option() {
  case "$1" in
    fuzz_picture_decoder) echo "-timeout=5" ;;
    *) echo "-timeout=1" ;;
  esac
}

# Options every run shares (with fuzz_timeout_option: an input over its limit is a hang); Qt's own messages are
# silenced by the targets; leaks are findings too.
FUZZ_COMMON_OPTIONS=(-rss_limit_mb=2048 -max_len=8192 -print_final_stats=1)
# The fuzzers' own settings, whatever the calling shell set for the test suite (scripts/test runs the
# sanitizer suite first, whose settings leave leak checking to a switch).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
