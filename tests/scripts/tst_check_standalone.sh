#!/usr/bin/env bash
# Checks scripts/check-standalone on a small fixture checkout and build folder:
# - a file the build compiles in a unity batch of one, but with headers put before its text (a
#   precompiled header's forced include, in clang's and in the plain form), is checked alone, and one
#   that lacks an include fails, named; a batch of one without a forced include counts as built alone;
# - a recorded pass: a later run checks only what changed since, in text or in compile command (a
#   change of a CMake file that changes no command costs nothing), and records itself when it passes
#   on a clean checkout.
#     tst_check_standalone.sh <path of check-standalone>
source "$(dirname "$0")/script_test.sh"
CHECK="${1:?path of check-standalone}"
REPO="$WORK/repo"
BUILD="$WORK/build"
export CCACHE_DIR="$WORK/ccache"
mkdir -p "$REPO/scripts" "$REPO/tests/area" "$REPO/app" "$BUILD"
cp "$CHECK" "$REPO/scripts/check-standalone"
printf '#pragma once\n#include <vector>\n' >"$REPO/tests/area/forced.h"
printf 'std::vector<int> numbers() { return {1, 2}; }\n' >"$REPO/tests/area/tst_lacking.cpp"
printf '#include <string>\nstd::string word() { return "a"; }\n' >"$REPO/app/alone.cpp"
printf 'add_test(NAME x COMMAND x)\n' >"$REPO/tests/area/CMakeLists.txt"

# unity <target> <member>: a unity batch of one, as CMake writes it; prints its path.
unity() {
  local u="$BUILD/$1.dir/Unity/unity_0_cxx.cxx"
  mkdir -p "$(dirname "$u")"
  printf '#include "%s"\n' "$2" >"$u"
  echo "$u"
}
TEST_UNITY="$(unity tests/area/tst "$REPO/tests/area/tst_lacking.cpp")"
APP_UNITY="$(unity app/alone "$REPO/app/alone.cpp")"
# commands <flags of the test's command>: writes compile_commands.json.
commands() {
  cat >"$BUILD/compile_commands.json" <<JSON
[
  {"directory": "$BUILD", "file": "$TEST_UNITY",
   "command": "clang++ -std=c++20 $1 -o tst.o -c $TEST_UNITY"},
  {"directory": "$BUILD", "file": "$APP_UNITY",
   "command": "clang++ -std=c++20 -o alone.o -c $APP_UNITY"}
]
JSON
}
# run <expected exit code> <name> [options]: leaves the output in $out.
run() {
  local expected="$1" name="$2"
  shift 2
  out="$("$REPO/scripts/check-standalone" "$BUILD" -j 2 "$@" 2>&1)"
  local rc=$?
  [ "$rc" -eq "$expected" ] || fail "$name: exit $rc, expected $expected; output:"$'\n'"$out"
}

for forced in "-Xclang -include -Xclang $REPO/tests/area/forced.h" "-include $REPO/tests/area/forced.h"; do
  commands "$forced"
  run 1 "forced include ($forced)" --no-cache
  [[ "$out" == *"== tests/area/tst_lacking.cpp does not compile on its own"* ]] \
    || fail "forced include ($forced): the file lacking an include is not named; output:"$'\n'"$out"
  [[ "$out" == *"check-standalone: 2 files, 1 failed"*"(1 more compiled alone by the build"* ]] \
    || fail "forced include ($forced): expected 2 files checked (the source and its folder's header), the other built alone; output:"$'\n'"$out"
done

# The recorded pass.
printf '#include <vector>\nstd::vector<int> numbers() { return {1, 2}; }\n' >"$REPO/tests/area/tst_lacking.cpp"
commands "-include $REPO/tests/area/forced.h"
git_repo() { git -C "$REPO" -c user.name=t -c user.email=t@example.invalid "$@" >/dev/null; }
git_repo init -q
git_repo add -A
git_repo commit -q -m one
record="$REPO/record"
run 0 "a full pass" --record "$record"
[ "$(head -1 "$record" 2>/dev/null)" = "$(git -C "$REPO" rev-parse HEAD)" ] \
  || fail "a full pass on a clean checkout recorded no commit; output:"$'\n'"$out"
git_repo add record
git_repo commit -q -m record
run 0 "nothing changed" --since-record "$record" --no-cache
[[ "$out" == *"check-standalone: 0 files"* ]] || fail "nothing changed: files were checked; output:"$'\n'"$out"

printf 'add_test(NAME x COMMAND x)\nadd_test(NAME y COMMAND y)\n' >"$REPO/tests/area/CMakeLists.txt"
git_repo commit -q -a -m "a CMake change that changes no command"
run 0 "a CMake change that changes no command" --since-record "$record" --no-cache --record "$record"
[[ "$out" == *"check-standalone: 0 files"* ]] || fail "a CMake change that changes no command: files were checked; output:"$'\n'"$out"
[ "$(head -1 "$record")" = "$(git -C "$REPO" rev-parse HEAD)" ] \
  || fail "a passing run against the record on a clean checkout did not record itself; output:"$'\n'"$out"

commands "-include $REPO/tests/area/forced.h -DVELMORA_SOMETHING"
run 0 "a changed compile command" --since-record "$record" --no-cache
[[ "$out" == *"check-standalone: 2 files, 0 failed"* ]] \
  || fail "a changed compile command: expected its source and header checked; output:"$'\n'"$out"

commands "-include $REPO/tests/area/forced.h"
printf 'std::string word() { return "a"; }\n' >"$REPO/app/alone.cpp"
run 0 "a changed file built alone" --since-record "$record" --no-cache --record "$record"
[[ "$out" == *"check-standalone: 0 files"*"nothing recorded (the working tree has changes)"* ]] \
  || fail "a changed file the build compiles alone: expected no check and no record; output:"$'\n'"$out"
printf '#pragma once\n#include <vector>\nint broken(\n' >"$REPO/tests/area/forced.h"
run 1 "a changed header" --since-record "$record" --no-cache
[[ "$out" == *"tests/area/forced.h does not compile on its own"* ]] \
  || fail "a changed header: not checked; output:"$'\n'"$out"

finish
