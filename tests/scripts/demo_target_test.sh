#!/usr/bin/env bash
# ./scripts/demo builds the target `programs` alone; in a freshly configured
# tree that target depends on the fifteen programs and the libraries they
# link, and on no test or benchmark program, test library or test framework.
#
# demo_target_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

grep -Eq '^tessaly_build --target programs build( |$)' "$src/scripts/demo" ||
  fail "scripts/demo does not build the target programs alone:"$'\n'"$(grep -n tessaly_build "$src/scripts/demo")"

# The target graph of a fresh configure, custom targets included.
mkdir "$work/build"
echo 'set(GRAPHVIZ_CUSTOM_TARGETS TRUE)' >"$work/build/CMakeGraphVizOptions.cmake"
if ! cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release --graphviz="$work/targets.dot" \
     >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  echo "FAIL: cmake could not configure $src" >&2
  exit 1
fi

# Every target the target programs reaches, as its name and its shape (egg
# for a program); nothing when there is no such target.
awk -F '"' '
  / \[ label = / {
    shape = $0
    sub(/.*shape = /, "", shape)
    sub(/[ ,\]].*/, "", shape)
    name[$2] = $4
    kind[$2] = shape
    if ($4 == "programs") root = $2
    next
  }
  / -> / { next_of[$2] = next_of[$2] " " $4 }
  END {
    if (root == "") exit
    queue[tail = 1] = root
    seen[root] = 1
    for (head = 1; head <= tail; head++) {
      n = split(next_of[queue[head]], to, " ")
      for (i = 1; i <= n; i++)
        if (!(to[i] in seen)) { seen[to[i]] = 1; queue[++tail] = to[i] }
    }
    for (id in seen) if (id != root) print name[id], kind[id]
  }' "$work/targets.dot" | sort >"$work/reached"

programs=$(printf '%s\n' vanguard splitter subsetsearch binregions codebookregions centerregions \
           blendview bellview abstainview layerexport tallyexport blend spikegen tsyview plot2ps | sort)
executables=$(awk '$2 == "egg" { print $1 }' "$work/reached")
[ "$executables" = "$programs" ] ||
  fail "the target programs builds the executables"$'\n'"$executables"$'\n'"instead of"$'\n'"$programs"
if grep -Ei 'test|bench|gtest|gmock|fuzz' "$work/reached" >"$work/unwanted"; then
  fail "the target programs reaches"$'\n'"$(cat "$work/unwanted")"
fi

[ "$failures" -eq 0 ]
