#!/usr/bin/env bash
# Checks how tests/support/run-test sets up the sanitizer suite for an executable: one that loads the
# web engine runs without ASan's new/delete size check, any other keeps it. The `ldd` on PATH here
# names the engine first and writes more afterwards, as the real one does, so a reader that stops
# at the first match would kill it mid-list.
#     tst_run_test.sh <path of run-test>
source "$(dirname "$0")/script_test.sh"
RUN_TEST="${1:?path of run-test}"

mkdir -p "$WORK/bin"
cat >"$WORK/bin/ldd" <<'LDD'
#!/usr/bin/env bash
case "$1" in
  *with-engine*) echo "	libQt6WebEngineCore.so.6 => /lib/libQt6WebEngineCore.so.6 (0x1)" ;;
esac
sleep 0.3
for i in $(seq 1 200); do echo "	libother$i.so => /lib/libother$i.so (0x2)"; done
LDD
chmod +x "$WORK/bin/ldd"
for name in tst_with-engine tst_without; do
  printf '#!/usr/bin/env bash\necho "ASAN_OPTIONS=$ASAN_OPTIONS"\n' >"$WORK/$name"
  chmod +x "$WORK/$name"
done

options_of() {
  PATH="$WORK/bin:$PATH" ASAN_OPTIONS="detect_leaks=0" bash "$RUN_TEST" plain "$WORK/$1"
}

got="$(options_of tst_with-engine)"
[[ "$got" == "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0" ]] \
  || fail "an executable linking the web engine: expected the size check off, got '$got'"
got="$(options_of tst_without)"
[[ "$got" == "ASAN_OPTIONS=detect_leaks=0" ]] \
  || fail "an executable without the web engine: expected the options untouched, got '$got'"

finish
