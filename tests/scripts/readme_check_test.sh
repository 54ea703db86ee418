#!/usr/bin/env bash
# scripts/readme-check on small Markdown files: the blocks share one shell,
# the first failing block is named with its line, its first line and the end
# of its output, and the blocks after it do not run; a block that runs too
# long is stopped with what it started; the checkout's own data is not touched.
#
# readme_check_test.sh SOURCE_DIR
set -euo pipefail
src=$1
check=$src/scripts/readme-check
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fence='```'

# run_case NAME STATUS EXPECTED-LINES...: runs the check on $work/NAME.md
# (written by the caller) and compares its exit status and its report, line by
# line, the run time masked as "N s".
run_case() {
  local name=$1 want_status=$2
  shift 2
  local status=0
  DISPLAY=:99 "$check" -t 2 "$work/$name.md" 2>&1 | sed -E 's/ ran \([0-9]+ s\)$/ ran (N s)/' >"$work/$name.out" ||
    status=$?
  local want
  want=$(printf '%s\n' "$@")
  if [ "$status" -ne "$want_status" ] || [ "$(cat "$work/$name.out")" != "$want" ]; then
    echo "FAIL: $name: status $status (want $want_status), report:" >&2
    sed 's/^/  | /' "$work/$name.out" >&2
    echo "  wanted:" >&2
    printf '  | %s\n' "$@" >&2
    failures=$((failures + 1))
  fi
}

# Shared state, skipped blocks of other tags, no display, temporary files
# inside the check's own folder, a private copy of data/.
cat >"$work/state.md" <<EOF
# State
${fence}sh
here=\$(mktemp -d)
cd "\$here"
answer=42
echo probe > "\$OLDPWD/data/readme_check_probe"
${fence}
${fence}text
false
${fence}
${fence}console
false
${fence}
${fence}sh
test "\$answer" = 42
test "\$PWD" = "\$here"
test -z "\${DISPLAY:-}"
case \$here in "\$TMPDIR"/*) ;; *) false ;; esac
test "\$TMPDIR" != "${TMPDIR:-/tmp}"
echo "\$TMPDIR" > $work/state.tmpdir
${fence}
EOF
run_case state 0 "readme-check: all 2 sh blocks of $work/state.md ran (N s)"
if [ -e "$src/data/readme_check_probe" ]; then
  echo "FAIL: state: a block wrote into the checkout's data/" >&2
  rm -f "$src/data/readme_check_probe"
  failures=$((failures + 1))
fi
if [ -e "$(cat "$work/state.tmpdir")" ]; then
  echo "FAIL: state: the blocks' temporary folder was left behind" >&2
  failures=$((failures + 1))
fi

# A failing command in the middle of a block; the next block does not run.
cat >"$work/fails.md" <<EOF
${fence}sh
echo first block
${fence}

${fence}sh
echo second block
seq 30
false
echo after the failure
${fence}
${fence}sh
touch $work/fails.third
${fence}
EOF
mapfile -t tail_lines < <(seq -f '    %g' 11 30)
run_case fails 1 \
  "readme-check: block 2 of 3 ($work/fails.md line 6) failed with status 1" \
  "  first line: echo second block" \
  "  last lines of its output:" \
  "${tail_lines[@]}"
if [ -e "$work/fails.third" ]; then
  echo "FAIL: fails: the block after the failing one ran" >&2
  failures=$((failures + 1))
fi

# A pipeline fails when any part of it fails.
printf '%s\n' "${fence}sh" 'false | cat' "$fence" >"$work/pipe.md"
run_case pipe 1 "readme-check: block 1 of 1 ($work/pipe.md line 2) failed with status 1" \
  "  first line: false | cat" "  last lines of its output:" "    (none)"

# A block that ends the shell, even with status 0, does not pass.
printf '%s\n' "${fence}sh" 'exit 0' "$fence" "${fence}sh" 'echo two' "$fence" >"$work/ends.md"
run_case ends 1 "readme-check: block 1 of 2 ($work/ends.md line 2) ended the shell" \
  "  first line: exit 0" "  last lines of its output:" "    (none)"

# A block over the time limit is stopped, with the processes it started.
printf '%s\n' "${fence}sh" "echo started" "sleep 60 & echo \$! > $work/slow.pid" 'sleep 60' \
  "$fence" >"$work/slow.md"
run_case slow 1 "readme-check: block 1 of 1 ($work/slow.md line 2) ran longer than 2 s" \
  "  first line: echo started" "  last lines of its output:" "    started"
for _ in 1 2 3 4 5 6 7 8 9 10; do
  kill -0 "$(cat "$work/slow.pid")" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$(cat "$work/slow.pid")" 2>/dev/null; then
  echo "FAIL: slow: a process the block started is still running" >&2
  kill "$(cat "$work/slow.pid")"
  failures=$((failures + 1))
fi

# A file that ends inside a fence, and one without sh blocks.
printf '%s\n' "${fence}sh" 'echo unclosed' >"$work/open.md"
run_case open 1 "readme-check: $work/open.md ends inside a fenced block"
printf '%s\n' "${fence}text" 'echo none' "$fence" >"$work/none.md"
run_case none 1 "readme-check: $work/none.md has no sh block"

[ "$failures" -eq 0 ]
