#!/usr/bin/env bash
# scripts/readme-check on small Markdown files: the blocks share one shell,
# the first failing block is named with its line, its first line and the end
# of its output, and the blocks after it do not run; a block that runs too
# long is stopped with what it started; the checkout's own data is not touched.
# The lines a text block shows must be printed by the sh block before it; a
# block that does not print one fails, named with that line, also in a copy of
# the README with one stated number changed.
#
# readme_check_test.sh SOURCE_DIR BIN_DIR   (BIN_DIR: the built programs)
set -euo pipefail
src=$1 bin=$2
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
  DISPLAY=:99 "$check" -t 2 "$work/$name.md" 2>&1 | sed -E 's/ \([0-9]+ s\)$/ (N s)/' >"$work/$name.out" ||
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
echo false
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
run_case state 0 "readme-check: all 2 sh blocks of $work/state.md ran and printed the 1 line shown (N s)"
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

# Shown lines: printed in order with other lines between them, … for a
# varying part, blanks at the ends of lines ignored; every text block up to
# the next other block belongs to the sh block; a text block after a console
# block shows nothing to check.
cat >"$work/shown.md" <<EOF
${fence}sh
echo "fold 1 took 0.25 s in /tmp/x.1"
echo between
printf 'trailing  \\n'
echo last
${fence}
${fence}text
fold 1 took … s in …
trailing
last
${fence}
${fence}console
echo not run
${fence}
${fence}text
not printed by any block
${fence}
${fence}sh
echo two; echo three
${fence}
${fence}text
two
${fence}
${fence}text
three
${fence}
EOF
run_case shown 0 "readme-check: all 2 sh blocks of $work/shown.md ran and printed the 5 lines shown (N s)"

# A shown line that is not printed, or not as a whole line, or not in order,
# or whose varying part is empty, fails the block with that line; the blocks
# after it do not run. Each case: the block's commands | the shown lines.
missing_cases=(
  'echo "Err: 4.67%"|Err: 4.68%'
  'echo "Err: 4.67% of 150"|Err: 4.67%'
  'echo a; echo b|b\na'
  'echo "Time:  secs"|Time: … secs'
)
for i in "${!missing_cases[@]}"; do
  commands=${missing_cases[$i]%%|*}
  shown=${missing_cases[$i]#*|}
  {
    printf '%s\n' "${fence}sh" 'echo first' "$fence" "${fence}text" first "$fence"
    printf '%s\n' "${fence}sh" "$commands" "$fence" "${fence}text"
    printf '%b\n' "$shown"
    printf '%s\n' "$fence" "${fence}sh" "touch $work/missing$i.third" "$fence"
  } >"$work/missing$i.md"
  printed=$(bash -c "$commands")
  last=$(grep -c '' "$work/missing$i.md")
  run_case "missing$i" 1 \
    "readme-check: block 2 of 3 ($work/missing$i.md line 8) did not print $work/missing$i.md line $((last - 4)):" \
    "    $(sed -n "$((last - 4))p" "$work/missing$i.md")" \
    "  first line: $commands" "  last lines of its output:" "$(printf '%s\n' "$printed" | sed 's/^/    /')"
  if [ -e "$work/missing$i.third" ]; then
    echo "FAIL: missing$i: the block after the failing one ran" >&2
    failures=$((failures + 1))
  fi
done

# The README with one stated number changed fails at the block that prints
# it, naming the shown line; the blocks run the programs of this build tree.
readme=$work/readme_copy.md
sed 's/Err: 4\.67%/Err: 4.68%/' "$src/README.md" >"$readme"
if [ "$(diff "$src/README.md" "$readme" | grep -c '^>')" -ne 1 ]; then
  echo "FAIL: readme: the README does not show Err: 4.67% on exactly one line" >&2
  failures=$((failures + 1))
else
  changed=$(grep -n 'Err: 4\.68%' "$readme" | cut -d: -f1)
  opening=$(head -n "$changed" "$readme" | grep -n '^```sh' | tail -n 1 | cut -d: -f1)
  block=$(head -n "$changed" "$readme" | grep -c '^```sh')
  blocks=$(grep -c '^```sh' "$readme")
  status=0
  "$check" -b "$bin" "$readme" >"$work/readme.out" 2>&1 || status=$?
  want="readme-check: block $block of $blocks ($readme line $((opening + 1))) did not print $readme line $changed:"
  if [ "$status" -ne 1 ] || [ "$(head -n 1 "$work/readme.out")" != "$want" ] ||
     [ "$(sed -n 2p "$work/readme.out")" != "    $(sed -n "${changed}p" "$readme")" ]; then
    echo "FAIL: readme: status $status (want 1), report:" >&2
    sed 's/^/  | /' "$work/readme.out" >&2
    echo "  wanted first:" >&2
    echo "  | $want" >&2
    failures=$((failures + 1))
  fi
fi

# A file that ends inside a fence, and one without sh blocks.
printf '%s\n' "${fence}sh" 'echo unclosed' >"$work/open.md"
run_case open 1 "readme-check: $work/open.md ends inside a fenced block"
printf '%s\n' "${fence}text" 'echo none' "$fence" >"$work/none.md"
run_case none 1 "readme-check: $work/none.md has no sh block"

[ "$failures" -eq 0 ]
