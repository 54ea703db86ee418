#!/usr/bin/env bash
# scripts/readme-check on small Markdown files: the blocks share one shell,
# the first failing block is named with its line, its first line and the end
# of its output, and the blocks after it do not run; a block that runs too
# long is stopped with what it started; the checkout's own data is not touched.
# The lines a text block shows must be printed by the sh block before it; a
# block that does not print one fails, named with that line, also in a copy of
# the README with one stated number changed. A block that prints a warning
# its shown lines do not show fails, named with the warning, also in a copy of
# the README without a warning that it shows.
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

# Warnings: a block that prints a warning ("WARNING: NAME", a rule of
# dashes, the message) or the warning count ("WARNING", a rule, the count)
# must show the message's first line and the count among its shown lines;
# the graphics library's heading names no program, and a note of folded
# repeats comes before the message. Each case: the block's commands |
# its shown lines (no text block when empty) | the line reported as not
# shown, empty when the block passes.
warn='{ echo; echo "WARNING: prog"; echo ----------------; echo "slice drops 3"; echo "more"; } >&2'
count='{ echo; echo WARNING; echo -------; echo "1 non-fatal errors occurred during program execution!"; } >&2'
warning_cases=(
  "$warn; $count|slice drops 3\\n1 non-fatal errors occurred during program execution!|"
  "$warn; $count|… non-fatal errors occurred during program execution!|slice drops 3"
  "$warn; $count|slice drops …|1 non-fatal errors occurred during program execution!"
  "$warn||slice drops 3"
  '{ echo; echo "WARNING: "; echo ----------------; echo "link slow"; } >&2|link s…|'
  'echo slow; { echo; echo "WARNING: "; echo ----------------; echo "link slow"; } >&2|slow|link slow'
  '{ echo "WARNING: p"; echo ---; echo "Previous warning repeated 2 times"; echo "off"; } >&2|off|'
  'echo WARNING; echo "no rule"; echo "WARNING: p"|no rule|'
  'echo WARNING; echo "no rule"; echo "WARNING: p"||'
)
for i in "${!warning_cases[@]}"; do
  IFS='|' read -r commands shown reported <<<"${warning_cases[$i]}"
  {
    printf '%s\n' "${fence}sh" "$commands" "$fence"
    if [ -n "$shown" ]; then printf '%s\n' "${fence}text" "$(printf '%b' "$shown")" "$fence"; fi
    printf '%s\n' "${fence}sh" "touch $work/warning$i.second" "$fence"
  } >"$work/warning$i.md"
  if [ -z "$reported" ] && [ -z "$shown" ]; then
    run_case "warning$i" 0 "readme-check: all 2 sh blocks of $work/warning$i.md ran (N s)"
  elif [ -z "$reported" ]; then
    lines=$(printf '%b\n' "$shown" | grep -c '')
    [ "$lines" -eq 1 ] && noun=line || noun=lines
    run_case "warning$i" 0 \
      "readme-check: all 2 sh blocks of $work/warning$i.md ran and printed the $lines $noun shown (N s)"
  else
    printed=$(bash -c "$commands" 2>&1)
    run_case "warning$i" 1 \
      "readme-check: block 1 of 2 ($work/warning$i.md line 2) printed a warning that no shown line fits:" \
      "    $reported" "  first line: $commands" "  last lines of its output:" \
      "$(printf '%s\n' "$printed" | sed 's/^/    /')"
    if [ -e "$work/warning$i.second" ]; then
      echo "FAIL: warning$i: the block after the failing one ran" >&2
      failures=$((failures + 1))
    fi
  fi
done

# readme_case COPY KIND: COPY is the README with one line changed (KIND line)
# or removed (KIND warning). Its check fails at the sh block that the line
# follows, reporting the changed line of COPY as not printed, or the removed
# line as a warning that is not shown; the blocks run the programs of this
# build tree.
readme_case() {
  local copy=$1 kind=$2 hunk at report second opening block blocks want status=0
  hunk=$(diff "$src/README.md" "$copy" | grep -E '^[0-9]' || true)
  if [ "$kind" = line ] && [[ $hunk =~ ^([0-9]+)c[0-9]+$ ]]; then
    at=${BASH_REMATCH[1]}
    report="did not print $copy line $at:"
    second="    $(sed -n "${at}p" "$copy")"
  elif [ "$kind" = warning ] && [[ $hunk =~ ^([0-9]+)d[0-9]+$ ]]; then
    at=${BASH_REMATCH[1]}
    report="printed a warning that no shown line fits:"
    second="    $(sed -n "${at}p" "$src/README.md")"
  else
    echo "FAIL: $copy is not the README with one line changed (line) or removed (warning): $kind, ${hunk:-no change}" >&2
    failures=$((failures + 1))
    return
  fi
  opening=$(head -n "$at" "$copy" | grep -n '^```sh' | tail -n 1 | cut -d: -f1)
  block=$(head -n "$at" "$copy" | grep -c '^```sh')
  blocks=$(grep -c '^```sh' "$copy")
  "$check" -b "$bin" "$copy" >"$work/readme.out" 2>&1 || status=$?
  want="readme-check: block $block of $blocks ($copy line $((opening + 1))) $report"
  if [ "$status" -ne 1 ] || [ "$(head -n 1 "$work/readme.out")" != "$want" ] ||
     [ "$(sed -n 2p "$work/readme.out")" != "$second" ]; then
    echo "FAIL: $copy: status $status (want 1), report:" >&2
    sed 's/^/  | /' "$work/readme.out" >&2
    echo "  wanted first:" >&2
    echo "  | $want" >&2
    echo "  | $second" >&2
    failures=$((failures + 1))
  fi
}

# One stated number changed: the block that prints it fails, naming the
# shown line.
sed 's/Err: 4\.67%/Err: 4.68%/' "$src/README.md" >"$work/readme_number.md"
readme_case "$work/readme_number.md" line

# The warning that the profile example shows left out: that block fails,
# naming the warning its program printed.
grep -v '^plot_bound: 102 of 150 patterns lie off the slice' "$src/README.md" \
  >"$work/readme_warning.md"
readme_case "$work/readme_warning.md" warning

# A file that ends inside a fence, and one without sh blocks.
printf '%s\n' "${fence}sh" 'echo unclosed' >"$work/open.md"
run_case open 1 "readme-check: $work/open.md ends inside a fenced block"
printf '%s\n' "${fence}text" 'echo none' "$fence" >"$work/none.md"
run_case none 1 "readme-check: $work/none.md has no sh block"

[ "$failures" -eq 0 ]
