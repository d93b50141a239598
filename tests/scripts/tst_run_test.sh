#!/usr/bin/env bash
# Checks tests/support/run-test:
# - the sanitizer set-up: a test run in a "+web" mode (one that creates web engine pages) runs without
#   ASan's new/delete size check; any other keeps it, whatever libraries it links;
# - under CI=true a test whose cases pass but one skipped fails, naming the case and the reason (a
#   real QtTest program); without CI the skip passes, and a passing test passes either way.
#     tst_run_test.sh <path of run-test> <path of the skip probe>
source "$(dirname "$0")/script_test.sh"
RUN_TEST="${1:?path of run-test}"
PROBE="${2:?path of the skip probe}"

printf '#!/usr/bin/env bash\necho "ASAN_OPTIONS=$ASAN_OPTIONS"\n' >"$WORK/tst_echo"
chmod +x "$WORK/tst_echo"
options_in() {
  ASAN_OPTIONS="detect_leaks=0" bash "$RUN_TEST" "$1" "$WORK/tst_echo"
}
for mode in plain+web plain+certs+web; do
  got="$(options_in "$mode")"
  [[ "$got" == "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0" ]] \
    || fail "a test in mode $mode: expected the size check off, got '$got'"
done
for mode in plain plain+certs; do
  got="$(options_in "$mode")"
  [[ "$got" == "ASAN_OPTIONS=detect_leaks=0" ]] \
    || fail "a test in mode $mode: expected the options untouched, got '$got'"
done
bash "$RUN_TEST" plain+nonsense "$WORK/tst_echo" >/dev/null 2>&1 && fail "an unknown mode flag was accepted"

# run_probe <CI value> <skip reason or empty>: leaves the exit code in $rc and the output in $out.
run_probe() {
  rc=0
  out="$(CI="$1" VELMORA_PROBE_SKIP="$2" bash "$RUN_TEST" plain "$PROBE" 2>&1)" || rc=$?
}
run_probe true "no frobnicator here"
[ "$rc" -ne 0 ] || fail "CI=true: a skipped case passed; output:"$'\n'"$out"
[[ "$out" == *"SkipProbe::probe()"*"no frobnicator here"* ]] \
  || fail "CI=true: the failure does not name the skipped case and its reason; output:"$'\n'"$out"
run_probe "" "no frobnicator here"
[ "$rc" -eq 0 ] || fail "without CI: a skipped case failed; output:"$'\n'"$out"
run_probe true ""
[ "$rc" -eq 0 ] || fail "CI=true: a passing test failed; output:"$'\n'"$out"
[[ "$out" == *"Totals: 3 passed"* ]] || fail "CI=true: the test's own report is not on the output; output:"$'\n'"$out"

finish
