#!/usr/bin/env bash
# ./scripts/test names every skipped test with the reason it printed: the
# message of a GoogleTest skip (all its lines), or the last line another test
# printed; a skip without a reason fails the run. The fixture is a ctest log of
# two GoogleTest skips, one with and one without a message, a passing test and
# a skipped shell test.
#
# skip_reasons_test.sh SOURCE_DIR
set -euo pipefail
src=$1
fixture=$src/tests/data/scripts/skips
. "$src/scripts/setup.sh"
failures=0

# check REPORT STATUS EXPECTED-LINES...
check() {
  local report=$1 want_status=$2
  shift 2
  local status=0 got want
  got=$(tessaly_skip_reasons "$fixture/LastTest.log" "$fixture/$report") || status=$?
  want=$(printf '%s\n' "$@")
  if [ "$status" -ne "$want_status" ] || [ "$got" != "$want" ]; then
    echo "FAIL: $report: status $status (want $want_status), printed:" >&2
    printf '%s\n' "$got" | sed 's/^/  | /' >&2
    echo "  wanted:" >&2
    printf '  | %s\n' "$@" >&2
    failures=$((failures + 1))
  fi
}

check all.out 1 "Skipped tests and the reasons they gave:" \
  "  A.WithReason: needs root second line" \
  "  A.NoReason: (no reason given)" \
  "  Shell.Skips: no tmpfs here"
check with_reasons.out 0 "Skipped tests and the reasons they gave:" \
  "  A.WithReason: needs root second line" \
  "  Shell.Skips: no tmpfs here"
check none.out 0

[ "$failures" -eq 0 ]
