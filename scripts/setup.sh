# Shared by scripts/test and scripts/demo: install what is missing, build.
# Sourced, not run. Each step that has work to do prints one progress line;
# its full output goes to a log file under the build folder and is shown (its
# last lines) only when the step fails.

# Debian packages the build and the tests need (x11-common holds the X
# colour database that plot2ps takes its colours from).
TESSALY_PACKAGES=(
  g++ cmake make pkg-config libgtest-dev
  libmotif-dev libx11-dev libxt-dev
  xvfb xauth xdotool x11-apps x11-utils netpbm xfonts-base fonts-urw-base35
  x11-common
)

# tessaly_failed STATUS LOG COMMAND...: tells on standard error that COMMAND
# failed with STATUS, with the end of LOG.
tessaly_failed() {
  local status=$1 log=$2; shift 2
  {
    echo "Failed with status $status: $*"
    echo "Last lines of $log:"
    tail -n 40 "$log"
  } >&2
}

# tessaly_logged LOG COMMAND...: runs COMMAND with all its output added to LOG.
# On failure prints the end of LOG on standard error and returns the
# command's status.
tessaly_logged() {
  local log=$1; shift
  local status=0
  "$@" >>"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then tessaly_failed "$status" "$log" "$@"; fi
  return "$status"
}

tessaly_install() {
  local missing=() p
  for p in "${TESSALY_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    mkdir -p build
    local log=build/install.log
    : >"$log"
    if [ ${#missing[@]} -eq 1 ]; then echo "Installing 1 package..."; else echo "Installing ${#missing[@]} packages..."; fi
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    tessaly_logged "$log" $sudo apt-get update -q || return
    tessaly_logged "$log" $sudo env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y --no-install-recommends "${missing[@]}" || return
  fi
}

# tessaly_build [--target TARGET] DIR [cmake options...]: configure and build
# one tree, all of it or only TARGET; the output goes to DIR/build.log. While
# the build runs, the percentage the build tool reports is shown: on a
# terminal in one line that updates, otherwise in a line every 30 seconds.
tessaly_build() {
  local target=()
  if [ "$1" = --target ]; then target=(--target "$2"); shift 2; fi
  local dir=$1; shift
  mkdir -p "$dir"
  local log=$dir/build.log
  : >"$log"
  local tty=0
  [ -t 1 ] && tty=1
  if [ "$tty" -eq 1 ]; then printf 'Building %s...' "$dir"; else echo "Building $dir..."; fi
  local status=0 step=(cmake -S . -B "$dir" "$@")
  "${step[@]}" >>"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    # The build runs in the foreground, so that an interrupt stops it; the
    # progress comes from a watcher that ends with the build or with this
    # shell.
    tessaly_build_progress "$log" "$dir" "$tty" &
    local watcher=$!
    step=(cmake --build "$dir" -j "$(nproc)" "${target[@]}")
    "${step[@]}" >>"$log" 2>&1 || status=$?
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
  fi
  if [ "$tty" -eq 1 ]; then
    if [ "$status" -eq 0 ]; then printf '\rBuilding %s... 100%%\n' "$dir"; else printf '\n'; fi
  fi
  if [ "$status" -ne 0 ]; then tessaly_failed "$status" "$log" "${step[@]}"; fi
  return "$status"
}

# tessaly_build_progress LOG DIR TTY: every second reads the highest
# percentage the build tool has written to LOG (make prints "[ 42%] ...",
# ninja "[12/345] ..."); with TTY 1 rewrites one line with it, otherwise
# prints a line every 30 seconds. Runs until killed or until the shell that
# started it is gone.
tessaly_build_progress() {
  local log=$1 dir=$2 tty=$3 percent=0 now last=$SECONDS
  while kill -0 $$ 2>/dev/null; do
    sleep 1
    now=$(tail -c 8192 "$log" |
          sed -n 's/^\[ *\([0-9]*\)%\].*/\1/p; s/^\[\([0-9]*\)\/\([0-9]*\)\].*/\1 \2/p' |
          awk 'NF == 1 { p = $1 } NF == 2 && $2 > 0 { p = int(100 * $1 / $2) } END { print p + 0 }')
    if [ "$now" -gt "$percent" ]; then percent=$now; fi
    if [ "$tty" -eq 1 ]; then
      printf '\rBuilding %s... %d%%' "$dir" "$percent"
    elif [ $((SECONDS - last)) -ge 30 ]; then
      echo "Building $dir... $percent%"
      last=$SECONDS
    fi
  done
}

# tessaly_skip_reasons LOG REPORT: names every test that REPORT (the output
# of a ctest run) lists as skipped, under a heading, with the reason it
# printed, as found in LOG (that run's Testing/Temporary/LastTest.log): a
# GoogleTest skip's message, or else the last line the test printed. Prints
# nothing when no test was skipped. Returns 1 when a skipped test printed no
# reason.
tessaly_skip_reasons() {
  local log=$1 report=$2
  sed -n 's/^[[:space:]]*[0-9][0-9]* - \(.*\) (Skipped)$/\1/p' "$report" |
    awk '
      FILENAME == "-" {
        if (!(count++)) print "Skipped tests and the reasons they gave:"
        skipped[$0] = 1
        next
      }
      /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
      /^Output:$/ { getline; inside = 1; lines = 0; next }
      /^<end of output>$/ {
        inside = 0
        if (!(name in skipped)) next
        # GoogleTest: "FILE:LINE: Skipped", the message, then "[  SKIPPED ]".
        reason = ""
        for (i = 1; i <= lines; i++) if (line[i] ~ /: Skipped$/) break
        if (i <= lines) {
          for (i++; i <= lines && line[i] !~ /^\[  SKIPPED \]/; i++)
            if (line[i] != "") reason = reason (reason == "" ? "" : " ") line[i]
        } else {
          for (i = lines; i >= 1 && line[i] == ""; i--) {}
          if (i >= 1) reason = line[i]
        }
        if (reason == "") { reason = "(no reason given)"; silent++ }
        print "  " name ": " reason
        delete skipped[name]
        next
      }
      inside { line[++lines] = $0 }
      END {
        for (name in skipped) { print "  " name ": (no output in the log)"; silent++ }
        exit silent > 0
      }' - "$log"
}
