#!/usr/bin/env bash
# Checks scripts/check-layers on small fixture trees: a clean tree passes; an include that runs upward
# fails naming the file, the line and the include; a circle between feature folders fails naming both
# folders and an include of each step; a fault listed as known passes, and a known entry that no longer
# matches (or a known step whose circle is gone) fails; the composition root and the holders'
# registry may be included as the layers allow.
#     tst_check_layers.sh <path of check-layers>
source "$(dirname "$0")/script_test.sh"
CHECK="${1:?path of check-layers}"

# A tree in which every include runs downward: core, kit, shell, two features, the root.
clean_tree() {
  local t="$WORK/$1"
  rm -rf "$t"
  mkdir -p "$t/app/utils" "$t/app/components" "$t/app/navigation" "$t/app/home_page/models" \
           "$t/app/anime_list_page/screens" "$t/embedder/include/embedder" "$t/runner" "$t/tests/app"
  printf '#pragma once\n#include <QString>\n' >"$t/embedder/include/embedder/codec.h"
  printf '#pragma once\n#include "embedder/codec.h"\n' >"$t/app/utils/store.h"
  printf '#include "utils/store.h"\n#include "velmora_version.h"\n' >"$t/app/utils/store.cpp"
  printf '#pragma once\n#include "utils/store.h"\n' >"$t/app/components/button.h"
  printf '#pragma once\n#include "components/button.h"\n' >"$t/app/navigation/shell.h"
  printf '#pragma once\n#include "utils/store.h"\n' >"$t/app/home_page/models/user.h"
  printf '#pragma once\n' >"$t/app/provider_container.h"
  printf '#pragma once\n#include "navigation/shell.h"\n#include "home_page/models/user.h"\n#include "provider_container.h"\n' \
    >"$t/app/anime_list_page/screens/list_page.h"
  printf '#include "list_page.h"\n' >"$t/app/anime_list_page/screens/list_page.cpp"
  printf '#include "provider_container.h"\n#include "anime_list_page/screens/list_page.h"\n' >"$t/app/app.cpp"
  printf '#include "anime_list_page/screens/list_page.h"\n' >"$t/app/anime_list_page/list_registration.cpp"
  printf '#include "app.h"\n' >"$t/runner/main.cpp"
  # Tests may include anything.
  printf '#include "provider_container.h"\n' >"$t/tests/app/tst_any.cpp"
  echo "$t"
}

# run <tree> <expected exit code> <name>: leaves the output in $out.
run() {
  out="$("$CHECK" "$1" 2>&1)"
  local rc=$?
  [ "$rc" -eq "$2" ] || fail "$3: exit $rc, expected $2; output:"$'\n'"$out"
}
expect() { grep -qF -- "$2" <<<"$out" || fail "$1: output lacks '$2'; output:"$'\n'"$out"; }

t="$(clean_tree clean)"
run "$t" 0 "clean tree"
expect "clean tree" "no circle between folders"

# Upward includes at the three lower layers, each reported with file, line and include.
t="$(clean_tree upward)"
printf '#pragma once\n#include <QString>\n#include "home_page/models/user.h"\n' >"$t/app/utils/prefs.h"
printf '#include "components/button.h"\n#include "navigation/shell.h"\n' >"$t/app/components/dialog.cpp"
printf '#include "provider_container.h"\n' >"$t/app/navigation/bar.cpp"
printf '#include "app.h"\n' >"$t/app/anime_list_page/screens/other.cpp"
printf '#pragma once\n' >"$t/app/app.h"
run "$t" 1 "upward includes"
expect "core → feature" 'app/utils/prefs.h:3: includes "home_page/models/user.h"'
expect "kit → shell" 'app/components/dialog.cpp:2: includes "navigation/shell.h"'
expect "shell → registry" 'app/navigation/bar.cpp:1: includes "provider_container.h"'
expect "feature → root" 'app/anime_list_page/screens/other.cpp:1: includes "app.h"'
[ "$(grep -c 'runs upward' <<<"$out")" -eq 4 ] || fail "upward includes: expected exactly 4 reports:"$'\n'"$out"

# A circle between two feature folders (each step downward by layer; one include relative to its file).
t="$(clean_tree circle)"
mkdir -p "$t/app/season_list_page"
printf '#pragma once\n#include "../anime_list_page/screens/list_page.h"\n' >"$t/app/season_list_page/season_page.h"
printf '#include "season_list_page/season_page.h"\n' >"$t/app/anime_list_page/screens/tabs.cpp"
run "$t" 1 "feature circle"
expect "feature circle" "circle between 2 folders"
expect "feature circle" 'anime_list_page → season_list_page: app/anime_list_page/screens/tabs.cpp:1: "season_list_page/season_page.h"'
expect "feature circle" 'season_list_page → anime_list_page: app/season_list_page/season_page.h:2: "../anime_list_page/screens/list_page.h"'

# Registering the season screens from the root (a registration file) breaks the circle.
rm "$t/app/anime_list_page/screens/tabs.cpp"
printf '#include "season_list_page/season_page.h"\n' >"$t/app/anime_list_page/season_screen_registration.cpp"
run "$t" 0 "circle cut at the root"

# Known faults pass; an entry that no longer matches fails.
t="$(clean_tree known)"
mkdir -p "$t/scripts" "$t/app/season_list_page"
printf '#include "navigation/shell.h"\n' >"$t/app/components/dialog.cpp"
printf '#pragma once\n#include "anime_list_page/screens/list_page.h"\n' >"$t/app/season_list_page/season_page.h"
printf '#include "season_list_page/season_page.h"\n' >"$t/app/anime_list_page/screens/tabs.cpp"
printf 'upward app/components/dialog.cpp navigation/shell.h\nstep anime_list_page season_list_page\n' \
  >"$t/scripts/check-layers.known"
run "$t" 0 "known faults"
printf 'upward app/components/gone.cpp navigation/shell.h\n' >>"$t/scripts/check-layers.known"
run "$t" 1 "stale known entry"
expect "stale known entry" 'app/components/gone.cpp "navigation/shell.h"'
# A known step whose circle is gone is stale too.
sed -i '/gone.cpp/d' "$t/scripts/check-layers.known"
printf '#pragma once\n' >"$t/app/season_list_page/season_page.h"
run "$t" 1 "known step without its circle"
expect "known step without its circle" "no longer closes a circle (remove it from the list): anime_list_page → season_list_page"

# The counts of --stats: one upward line; utils and home_page reach each other through it.
t="$(clean_tree stats)"
printf '#pragma once\n#include "home_page/models/user.h"\n' >"$t/app/utils/prefs.h"
printf '#include "utils/prefs.h"\n' >"$t/app/home_page/models/user.cpp"
run "$t" 1 "stats tree"
out="$("$CHECK" --stats "$t")"
expect "stats" "upward include lines: 1"
expect "stats" "files with an upward include: 1"
expect "stats" "largest circle between folders: 2"

finish
