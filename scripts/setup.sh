# Shared by scripts/test and scripts/demo: install what is missing, build.
# Sourced, not run. Both steps print one progress line; their full output goes
# to a log file under the build folder and is shown (its last lines) only when
# the step fails.

# Debian packages the build and the tests need (x11-common holds the X
# colour database that plot2ps takes its colours from).
TESSALY_PACKAGES=(
  g++ cmake make pkg-config libgtest-dev
  libmotif-dev libx11-dev libxt-dev
  xvfb xauth xdotool x11-apps x11-utils netpbm xfonts-base fonts-urw-base35
  x11-common
)

# tessaly_logged LOG COMMAND...: runs COMMAND with all its output added to LOG.
# On failure prints the end of LOG on standard error and returns the
# command's status.
tessaly_logged() {
  local log=$1; shift
  local status=0
  "$@" >>"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    {
      echo "Failed with status $status: $*"
      echo "Last lines of $log:"
      tail -n 40 "$log"
    } >&2
  fi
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

# tessaly_build DIR [cmake options...]: configure and build one tree; the
# output goes to DIR/build.log.
tessaly_build() {
  local dir=$1; shift
  mkdir -p "$dir"
  local log=$dir/build.log
  : >"$log"
  echo "Building $dir..."
  tessaly_logged "$log" cmake -S . -B "$dir" "$@" || return
  tessaly_logged "$log" cmake --build "$dir" -j "$(nproc)" || return
}
