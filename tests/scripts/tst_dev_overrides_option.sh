#!/usr/bin/env bash
# Checks where the development overrides (VELMORA_DEV_OVERRIDES: API hosts and a trusted root from a
# file named in the environment) are built in: a plain Release configure, as a packager runs it,
# leaves them out; a Release configure that turns them on fails and says why; the dev, ci and asan
# presets turn them on, the release preset off.
#     tst_dev_overrides_option.sh <source folder>
source "$(dirname "$0")/script_test.sh"
SOURCE="${1:?source folder}"

out="$(cmake -S "$SOURCE" -B "$WORK/plain" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCHMARKS=OFF 2>&1)" || fail "a plain Release configure failed:"$'\n'"$out"
grep -qx 'VELMORA_DEV_OVERRIDES:BOOL=OFF' "$WORK/plain/CMakeCache.txt" 2>/dev/null \
  || fail "a plain Release configure: VELMORA_DEV_OVERRIDES is not off"
grep -q -- '-DVELMORA_DEV_OVERRIDES' "$WORK/plain/compile_commands.json" 2>/dev/null \
  && fail "a plain Release configure compiles the application with the development overrides"

rc=0
out="$(cmake -S "$SOURCE" -B "$WORK/release-on" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_DEV_OVERRIDES=ON 2>&1)" || rc=$?
[ "$rc" -ne 0 ] || fail "a Release configure with VELMORA_DEV_OVERRIDES=ON succeeded"
[[ "$(tr -s ' \n' ' ' <<<"$out")" == *"VELMORA_DEV_OVERRIDES is on in a Release build"* ]] \
  || fail "a Release configure with VELMORA_DEV_OVERRIDES=ON does not say why it fails:"$'\n'"$out"

got="$(python3 - "$SOURCE/CMakePresets.json" <<'PY'
import json, sys
presets = {p["name"]: p for p in json.load(open(sys.argv[1]))["configurePresets"]}
def value(name):
    p = presets[name]
    v = p.get("cacheVariables", {}).get("VELMORA_DEV_OVERRIDES")
    if v is None and "inherits" in p:
        for parent in ([p["inherits"]] if isinstance(p["inherits"], str) else p["inherits"]):
            v = value(parent)
            if v is not None:
                break
    return v
print(" ".join(f"{n}={value(n)}" for n in ("dev", "ci", "asan", "release")))
PY
)"
[ "$got" = "dev=ON ci=ON asan=ON release=OFF" ] || fail "presets: expected dev, ci and asan on, release off; got '$got'"

finish
