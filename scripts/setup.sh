# Shared by scripts/test and scripts/demo: install what is missing, build.
# Sourced, not run.

# Debian packages the build and the tests need.
TESSALY_PACKAGES=(
  g++ cmake make pkg-config libgtest-dev
  libmotif-dev libx11-dev libxt-dev
  xvfb xauth xdotool x11-apps x11-utils netpbm xfonts-base fonts-urw-base35
)

tessaly_install() {
  local missing=() p
  for p in "${TESSALY_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# tessaly_build DIR [cmake options...]: configure and build one tree.
tessaly_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$(nproc)"
}
